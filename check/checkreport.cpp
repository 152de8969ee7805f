#include "check/checkreport.h"

#include "link/outputfile.h"

#include <QFile>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

int Count(const std::vector<SStepOutcome>& outcomes, SStepOutcome::EStatus status) {
    return static_cast<int>(std::count_if(outcomes.begin(), outcomes.end(),
                                          [status](const auto& o) { return o.status == status; }));
}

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

QString Seconds(double dSeconds) {
    return QString::number(dSeconds, 'f', 6);
}

void WriteCase(QXmlStreamWriter& xml, const QString& strName, int nStep,
               const SStepOutcome* pOutcome) {
    xml.writeStartElement(QStringLiteral("testcase"));
    xml.writeAttribute(QStringLiteral("name"),
                       XmlText(QStringLiteral("%1 step %2").arg(strName).arg(nStep)));
    xml.writeAttribute(QStringLiteral("classname"), QStringLiteral("vexlin"));
    xml.writeAttribute(QStringLiteral("time"), Seconds(pOutcome ? pOutcome->dSeconds : 0));
    if (pOutcome == nullptr) {
        xml.writeEmptyElement(QStringLiteral("skipped"));
    } else if (pOutcome->status != SStepOutcome::EStatus::Pass) {
        const bool bFail = pOutcome->status == SStepOutcome::EStatus::Fail;
        xml.writeStartElement(bFail ? QStringLiteral("failure") : QStringLiteral("error"));
        const QString strText = XmlText(pOutcome->strText);
        xml.writeAttribute(QStringLiteral("message"), strText);
        xml.writeCharacters(strText);
        xml.writeEndElement();
    }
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

void CCheckReport::Step(const SStepOutcome& outcome) {
    const bool bPass = outcome.status == SStepOutcome::EStatus::Pass;
    m_rOut << (bPass ? "PASS " : "FAIL ") << outcome.strText << '\n';
    m_rOut.flush();
    m_outcomes.push_back(outcome);
}

int CCheckReport::Finish() {
    const bool bError = Count(m_outcomes, SStepOutcome::EStatus::Error) > 0;
    const bool bFail = Count(m_outcomes, SStepOutcome::EStatus::Fail) > 0;
    m_rOut << (bError || bFail ? "FAIL" : "PASS") << '\n';
    m_rOut.flush();
    return bError ? 2 : bFail ? 1 : 0;
}

bool CCheckReport::WriteJUnit(const QString& strPath, const QString& strName, int nSteps,
                              QString& rstrError) const {
    QFile file;
    if (!OpenReport(file, strPath, rstrError)) {
        return false;
    }
    double dTotal = 0;
    for (const SStepOutcome& outcome : m_outcomes) {
        dTotal += outcome.dSeconds;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("vexlin"));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(nSteps));
    xml.writeAttribute(QStringLiteral("failures"),
                       QString::number(Count(m_outcomes, SStepOutcome::EStatus::Fail)));
    xml.writeAttribute(QStringLiteral("errors"),
                       QString::number(Count(m_outcomes, SStepOutcome::EStatus::Error)));
    xml.writeAttribute(QStringLiteral("skipped"),
                       QString::number(nSteps - static_cast<int>(m_outcomes.size())));
    xml.writeAttribute(QStringLiteral("time"), Seconds(dTotal));
    for (int n = 0; n < nSteps; ++n) {
        const auto nIndex = static_cast<std::size_t>(n);
        WriteCase(xml, strName, n + 1, nIndex < m_outcomes.size() ? &m_outcomes[nIndex] : nullptr);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || !file.flush()) {
        rstrError = QStringLiteral("cannot write %1: %2").arg(strPath, file.errorString());
        return false;
    }
    return true;
}
