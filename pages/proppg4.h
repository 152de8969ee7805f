#pragma once

#include "panes/datapane.h"
#include "platform/propsheet.h"

class CByteBuffer;

// The Test Data page: the bytes to send and the bytes received, each as a hex / ASCII pane; import,
// send, comparison with an expected-data file, and the raw traffic logs of both directions.
class CPropPg4 : public CPropertyPage {
    Q_OBJECT
public:
    CPropPg4();
    ~CPropPg4() override;

    // The receive entry: called by the main window for every delivery of its receive pump, also
    // with an empty buffer and also before the page was ever shown. The caller keeps pData.
    void OnDataReceived(CByteBuffer* pData);

    BOOL OnSetActive() override;

    CDataPane m_rxPane;
    CDataPane m_txPane;
};
