/*
 * Prints step outcomes as they arrive and gathers them per numbered step for the closing verdict
 * and an optional JUnit file. Step feeds two records: the run-wide counts, which decide what
 * Finish prints and returns, and the cases, from which WriteJUnit works. The two can differ,
 * because a step that runs several times has one case but adds to the counts at each failed run.
 */
#include "check/checkreport.h"

#include "link/outputfile.h"

#include <QFile>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// Whether XML 1.0 can hold the character, as itself or as a reference; a surrogate counts only in
// its pair.
bool IsXmlChar(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c <= 0xFFFD && c != 0xFFFE);
}

// A character as a visible escape: \xHH up to U+00FF (as --send-text takes a byte), \uHHHH beyond.
QString VisibleEscape(char16_t c) {
    const bool bByte = c < 0x100;
    return (bByte ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
           QString::number(c, 16).toUpper().rightJustified(bByte ? 2 : 4, u'0');
}

// The text as XML 1.0 can hold it: a character it cannot hold even as a reference (a control
// character but tab, line feed and carriage return; U+FFFE, U+FFFF; a surrogate without its pair)
// becomes a visible escape, \xHH or \uHHHH, instead of making the report unwritable.
QString XmlText(const QString& strText) {
    QString strXml;
    strXml.reserve(strText.size());
    for (qsizetype n = 0; n < strText.size(); ++n) {
        const QChar c = strText.at(n);
        // A valid pair is copied whole, and ++n steps over its second half. A lone half falls
        // through to the escape.
        if (c.isHighSurrogate() && n + 1 < strText.size() && strText.at(n + 1).isLowSurrogate()) {
            strXml.append(c).append(strText.at(++n));
        } else if (!c.isSurrogate() && IsXmlChar(c.unicode())) {
            strXml.append(c);
        } else {
            strXml.append(VisibleEscape(c.unicode()));
        }
    }
    return strXml;
}

// Plain decimals without an exponent: 0.25 gives "0.250000".
QString Seconds(double dSeconds) {
    return QString::number(dSeconds, 'f', 6);
}

// A failed comparison becomes a "failure" element and any other status an "error". The caller
// passes only outcomes that did not pass.
void WriteFailure(QXmlStreamWriter& xml, const SStepOutcome& failure) {
    const bool bFail = failure.status == SStepOutcome::EStatus::Fail;
    xml.writeStartElement(bFail ? QStringLiteral("failure") : QStringLiteral("error"));
    const QString strText = XmlText(failure.strText);
    xml.writeAttribute(QStringLiteral("message"), strText);
    xml.writeCharacters(strText);
    xml.writeEndElement();
}

// Opens (and empties, or makes) the report at strPath without waiting (OpenOutputFile). False,
// with the reason, when it cannot.
bool OpenReport(QFile& rFile, const QString& strPath, QString& rstrError) {
    const SOutputFile opened = OpenOutputFile(QFile::encodeName(strPath).toStdString());
    if (opened.hFile < 0) {
        rstrError =
            QStringLiteral("cannot write %1: %2").arg(strPath, qt_error_string(opened.nError));
        return false;
    }
    rFile.setFileName(strPath);
    return rFile.open(opened.hFile, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
}

} // namespace

CCheckReport::CCheckReport(QTextStream& rOut, std::vector<QString> labels) : m_rOut(rOut) {
    for (QString& rLabel : labels) {
        m_cases.push_back({std::move(rLabel), false, 0, std::nullopt});
    }
}

void CCheckReport::Step(const SStepOutcome& outcome) {
    m_rOut << outcome.Line() << '\n';
    m_rOut.flush();
    // Counted before the case is looked up, so an outcome that fits no case still affects the exit
    // status.
    m_nFailures += outcome.status == SStepOutcome::EStatus::Fail ? 1 : 0;
    m_nErrors += outcome.status == SStepOutcome::EStatus::Error ? 1 : 0;
    // Step 4 is the case at index 3. A number beyond the last case is clamped to end() and dropped
    // below. Without a number, the first case that has not run is taken, and none if all have.
    const auto found =
        outcome.nStep > 0
            ? m_cases.begin() + std::min<std::size_t>(outcome.nStep - 1, m_cases.size())
            : std::find_if(m_cases.begin(), m_cases.end(), [](const SCase& c) { return !c.bRan; });
    if (found == m_cases.end()) {
        return;
    }
    found->bRan = true;
    // Repeated runs add up their time. A later failure replaces an earlier one, but a later pass
    // leaves it, so a step that failed in any round stays failed in the report.
    found->dSeconds += outcome.dSeconds;
    if (outcome.status != SStepOutcome::EStatus::Pass) {
        found->failure = outcome;
    }
}

int CCheckReport::Finish() {
    m_rOut << (m_nErrors + m_nFailures > 0 ? "FAIL" : "PASS") << '\n';
    m_rOut.flush();
    // An error outranks a failure: with one of each the status is 2.
    return m_nErrors > 0 ? 2 : m_nFailures > 0 ? 1 : 0;
}

bool CCheckReport::WriteJUnit(const QString& strPath, const QString& strName,
                              QString& rstrError) const {
    QFile file;
    if (!OpenReport(file, strPath, rstrError)) {
        return false;
    }
    // The totals are attributes of the opening testsuite element, so they must be known before the
    // first case is written. They count cases, not runs: a step that failed in three rounds is one
    // failure here and three in m_nFailures.
    double dTotal = 0;
    int nFailures = 0;
    int nErrors = 0;
    int nSkipped = 0;
    for (const SCase& testCase : m_cases) {
        dTotal += testCase.dSeconds;
        nSkipped += testCase.bRan ? 0 : 1;
        if (testCase.failure) {
            const bool bFail = testCase.failure->status == SStepOutcome::EStatus::Fail;
            nFailures += bFail ? 1 : 0;
            nErrors += bFail ? 0 : 1;
        }
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("vexlin"));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(m_cases.size()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(nFailures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(nErrors));
    xml.writeAttribute(QStringLiteral("skipped"), QString::number(nSkipped));
    xml.writeAttribute(QStringLiteral("time"), Seconds(dTotal));
    for (const SCase& testCase : m_cases) {
        xml.writeStartElement(QStringLiteral("testcase"));
        // Name and label pass through XmlText together, as either may hold characters that XML
        // does not allow.
        xml.writeAttribute(QStringLiteral("name"), XmlText(strName + u' ' + testCase.strLabel));
        xml.writeAttribute(QStringLiteral("classname"), QStringLiteral("vexlin"));
        xml.writeAttribute(QStringLiteral("time"), Seconds(testCase.dSeconds));
        if (!testCase.bRan) {
            xml.writeEmptyElement(QStringLiteral("skipped"));
        } else if (testCase.failure) {
            WriteFailure(xml, *testCase.failure);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // Part of the output may still be buffered, so the flush is needed to learn of a full disk
    // before success is returned.
    if (xml.hasError() || !file.flush()) {
        rstrError = QStringLiteral("cannot write %1: %2").arg(strPath, file.errorString());
        return false;
    }
    return true;
}
