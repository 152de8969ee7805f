/*
 * Passes the About template and the parent widget to CDialog, adding nothing.
 */
#include "mainwnd/aboutdlg.h"

#include "resources/resource.h"

CAboutDlg::CAboutDlg(QWidget* pParent) : CDialog(IDD_ABOUTBOX, pParent) {}
