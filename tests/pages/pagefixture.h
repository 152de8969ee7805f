#pragma once

#include <QTest>

#include <memory>

// What a test class of a property page starts each test from: the page inside a stand-in for
// the main window (Host), which is sized to the page as the property sheet sizes it. Its init
// slot calls CreatePage, its cleanup slot DestroyPage (the page goes first: it is the host's
// child).
template <class Page, class Host> class CPageTest {
protected:
    void CreatePage() {
        m_pHost = std::make_unique<Host>();
        m_pPage = std::make_unique<Page>();
        m_pPage->setParent(m_pHost.get());
        m_pHost->resize(m_pPage->size());
    }
    void DestroyPage() {
        m_pPage.reset();
        m_pHost.reset();
    }
    // The page's control nId; the test process stops when it is missing or of another class.
    template <class T> T* Item(int nId) {
        auto* pItem = dynamic_cast<T*>(m_pPage->GetDlgItem(nId));
        if (pItem == nullptr) {
            qFatal("control %d missing", nId);
        }
        return pItem;
    }
    // Shows the page in its host the way the property sheet does: window first, then activation.
    void ShowPage() {
        m_pPage->Create();
        m_pPage->OnSetActive();
        m_pHost->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pHost.get()));
    }

    std::unique_ptr<Host> m_pHost;
    std::unique_ptr<Page> m_pPage;
};
