/*
 * Turns the words after "check" into one SCheckArgs, or into a one-line reason why they cannot be
 * used. A table maps option names to setters, which write into a shared SReading and return
 * nothing on success or a reason that ends the parsing. Setters run while later options are still
 * unread, so whatever depends on several options, on the check file or on the complete step list
 * waits until all are read. ParseCheckArgs keeps that order: options, file, link, TLS, steps,
 * name, repeat.
 */
#include "check/checkargs.h"

#include "headless/options.h"
#include "steps/checkscript.h"
#include "steps/makestep.h"
#include "steps/stepoutcome.h"

#include <map>
#include <optional>

namespace {

// The arguments as they are read: a check, and what is done once all are read.
struct SReading {
    SCheckArgs args;
    std::optional<int> nRounds;  // --repeat
    std::optional<QString> file; // --file
};

using Setter = OptionSetter<SReading>;

// The step that option ("--send-hex") makes of value, numbered after those given before it.
std::optional<QString> AddStep(SCheckArgs& rArgs, const QString& option, const QString& value) {
    // mid(2) drops the dashes, so "--send-hex" asks for the step "send-hex". The number is one
    // more than the steps already held: with two in the list the new one is step 3.
    auto made = MakeStep(option.mid(2), value, static_cast<int>(rArgs.steps.size()) + 1, QString());
    if (const auto* pError = std::get_if<SStepError>(&made)) {
        // nIndex counts from 0 and the user's column from 1, so an error at index 0 is told as
        // column 1. The value and the reason go in with one arg() call, which keeps a "%4" typed
        // in the value from being taken for a placeholder.
        return pError->bInPattern ? QStringLiteral("%1: column %2 of \"%3\": %4")
                                        .arg(option)
                                        .arg(pError->nIndex + 1)
                                        .arg(value, pError->strReason)
                                  : QStringLiteral("%1 %2").arg(option, pError->strReason);
    }
    rArgs.steps.push_back(std::get<SStep>(std::move(made)));
    return std::nullopt;
}

// 0 is allowed and means no settle time; the upper bound is one hour, so 3600000 passes and
// 3600001 does not. Text that is empty, no number or too large for an int leaves bOk false and is
// refused the same way.
std::optional<QString> SetSettle(SCheckArgs& rArgs, const QString& value) {
    bool bOk = false;
    const int nMs = value.toInt(&bOk);
    if (!bOk || nMs < 0 || nMs > 3'600'000) {
        return QStringLiteral("--settle needs milliseconds from 0, not \"%1\"").arg(value);
    }
    rArgs.nSettleMs = nMs;
    return std::nullopt;
}

// Shared by the options that are kept as plain text. An empty value is refused because an empty
// field stands for "not given" later on, as in TlsMisfit and in the default for the name. A second
// call overwrites the first value.
std::optional<QString> SetText(QString& rField, const QString& option, const QString& value) {
    if (value.isEmpty()) {
        return QStringLiteral("%1 needs a value").arg(option);
    }
    rField = value;
    return std::nullopt;
}

// Keeps the form that NormalFingerprint returns, not the text as typed, so later code sees one
// spelling; the typed text is used only in the message.
std::optional<QString> SetFingerprint(SCheckArgs& rArgs, const QString& value) {
    const std::optional<QString> fingerprint = NormalFingerprint(value);
    if (!fingerprint) {
        return QStringLiteral("--tls-fingerprint needs a SHA-256 fingerprint of 64 hex digits, "
                              "not \"%1\"")
            .arg(value);
    }
    rArgs.tls.strFingerprint = *fingerprint;
    return std::nullopt;
}

// Why the TLS options do not fit the link; nothing when they do.
std::optional<QString> TlsMisfit(const SCheckArgs& args) {
    // The kind is that of the link finally chosen, so a TCP link taken from the check file
    // satisfies this as well as --tcp does.
    if (args.bTls && args.link.kind != SLinkTarget::EKind::Tcp) {
        return QStringLiteral("--tls needs --tcp");
    }
    // An empty string means the option was not given, which holds because the setters refuse empty
    // values.
    const bool bTlsOptions = !args.tls.strCaFile.isEmpty() || !args.tls.strFingerprint.isEmpty() ||
                             !args.tls.strName.isEmpty();
    if (bTlsOptions && !args.bTls) {
        return QStringLiteral("--tls-ca, --tls-fingerprint and --tls-name need --tls");
    }
    return std::nullopt;
}

// Only notes the number of rounds. The steps cannot be wrapped yet, since more of them may follow
// on the command line or come from the file. The optional tells "not given" from any number, which
// is how a second --repeat is noticed.
std::optional<QString> SetRepeat(SReading& rReading, const QString& value) {
    if (rReading.nRounds) {
        return QStringLiteral("--repeat may be given once");
    }
    const auto rounds = RepeatRounds(value);
    if (const auto* pError = std::get_if<SStepError>(&rounds)) {
        return QStringLiteral("--repeat ") + pError->strReason;
    }
    rReading.nRounds = std::get<int>(rounds);
    return std::nullopt;
}

// Only keeps the name; ReadFileSteps opens the file later. "-f" uses this setter too, so "-f a
// --file b" is refused like a doubled --file.
std::optional<QString> SetFile(SReading& rReading, const QString& value) {
    if (rReading.file) {
        return QStringLiteral("--file may be given once");
    }
    if (value.isEmpty()) {
        return QStringLiteral("--file needs a file name");
    }
    rReading.file = value;
    return std::nullopt;
}

// Builds the table from option name to setter. The lambdas give helpers with different parameters
// the one Setter signature, dropping the option name where the helper has no use for it.
std::map<QString, Setter> MakeOptions() {
    const Setter link = [](auto& r, auto& o, auto& v) { return SetLinkOption(r.args, o, v); };
    const Setter file = [](auto& r, auto&, auto& v) { return SetFile(r, v); };
    std::map<QString, Setter> options{
        {QStringLiteral("--tcp"), link},
        {QStringLiteral("--udp"), link},
        {QStringLiteral("--listen"), link},
        {QStringLiteral("--serial"), link},
        {QStringLiteral("--bind"),
         [](auto& r, auto& o, auto& v) { return SetBindOption(r.args, o, v); }},
        {QStringLiteral("--file"), file},
        {QStringLiteral("-f"), file},
        {QStringLiteral("--repeat"), [](auto& r, auto&, auto& v) { return SetRepeat(r, v); }},
        {QStringLiteral("--timeout"),
         [](auto& r, auto& o, auto& v) { return SetSeconds(r.args.nTimeoutMs, o, v); }},
        {QStringLiteral("--settle"), [](auto& r, auto&, auto& v) { return SetSettle(r.args, v); }},
        {QStringLiteral("--rx-log"),
         [](auto& r, auto& o, auto& v) { return SetText(r.args.strRxLog, o, v); }},
        {QStringLiteral("--tx-log"),
         [](auto& r, auto& o, auto& v) { return SetText(r.args.strTxLog, o, v); }},
        {QStringLiteral("--junit"),
         [](auto& r, auto& o, auto& v) { return SetText(r.args.strJUnit, o, v); }},
        {QStringLiteral("--name"),
         [](auto& r, auto& o, auto& v) { return SetText(r.args.strName, o, v); }},
        {QStringLiteral("--tls"),
         [](auto& r, auto&, auto&) {
             // A bare flag: the value is ignored, and ParseCheckArgs names "--tls" to ReadOptions
             // as the option without one. Another flag like this needs an entry in both places.
             r.args.bTls = true;
             return std::optional<QString>();
         }},
        {QStringLiteral("--tls-ca"),
         [](auto& r, auto& o, auto& v) { return SetText(r.args.tls.strCaFile, o, v); }},
        {QStringLiteral("--tls-fingerprint"),
         [](auto& r, auto&, auto& v) { return SetFingerprint(r.args, v); }},
        {QStringLiteral("--tls-name"),
         [](auto& r, auto& o, auto& v) { return SetText(r.args.tls.strName, o, v); }},
    };
    // Step options come from StepNames, so a new step name becomes an option without a change
    // here. One lambda serves them all, because AddStep learns the step from the option name.
    // emplace keeps an existing entry, so a step named like an option above would not replace it.
    for (const char* pszStep : StepNames()) {
        options.emplace(QStringLiteral("--") + QLatin1String(pszStep),
                        [](auto& r, auto& o, auto& v) { return AddStep(r.args, o, v); });
    }
    return options;
}

// Built at the first call and kept until the program ends, so the reference stays valid.
const std::map<QString, Setter>& Options() {
    static const std::map<QString, Setter> s_options = MakeOptions();
    return s_options;
}

// Takes the steps, and unless the command line named one the link, from the check file.
std::optional<QString> ReadFileSteps(SCheckArgs& rArgs, const QString& strFile) {
    // Steps given as options are already in the list by now, wherever --file stood among them.
    // Mixing is refused, since the assignment below would replace them.
    if (!rArgs.steps.empty()) {
        return QStringLiteral("the steps come from --file or from the command line, not both");
    }
    auto script = ReadCheckFile(strFile, rArgs.nTimeoutMs, SecondsText(rArgs.nTimeoutMs));
    if (const auto* pReason = std::get_if<QString>(&script)) {
        return *pReason;
    }
    SCheckScript& read = std::get<SCheckScript>(script);
    rArgs.steps = std::move(read.steps);
    // An empty strArg means that no link option was given. Otherwise the command line wins and the
    // file's link is dropped.
    if (rArgs.link.strArg.isEmpty() && read.link) {
        rArgs.link = *read.link;
    }
    return std::nullopt;
}

// All the steps inside one repeat of nRounds.
void Repeat(StepList& rSteps, int nRounds) {
    SStep repeat;
    repeat.kind = SStep::EKind::Repeat;
    repeat.strName = QStringLiteral("repeat");
    repeat.strArg = QString::number(nRounds);
    repeat.nRounds = nRounds;
    // The list is moved into the body first and then given its new content, the repeat alone.
    // Three steps with 5 rounds become a list of one step whose body holds the three.
    repeat.body = std::move(rSteps);
    rSteps = {std::move(repeat)};
}

} // namespace

// The first reason found is returned and nothing after it is looked at, so the order of the checks
// decides which of several mistakes the user is told.
std::variant<SCheckArgs, SUsageError> ParseCheckArgs(const QStringList& args) {
    SReading reading;
    SCheckArgs& parsed = reading.args;
    // Looked for before anything else, so that help is given even when other arguments are wrong.
    // Only bHelp is set then; link and steps are left empty, and the caller must test the flag
    // before using them.
    if (args.contains(QStringLiteral("--help"))) {
        parsed.bHelp = true;
        return parsed;
    }
    if (const std::optional<QString> reason =
            ReadOptions(args, Options(), reading, {QStringLiteral("--tls")})) {
        return SUsageError{*reason};
    }
    // The file is read once every option is known: its pipe waits as long as --timeout says.
    if (reading.file) {
        if (const std::optional<QString> reason = ReadFileSteps(parsed, *reading.file)) {
            return SUsageError{*reason};
        }
    }
    // Must follow the file, which may have supplied the link.
    if (parsed.link.strArg.isEmpty()) {
        return SUsageError{QStringLiteral("one of --tcp, --listen, --serial, --udp is needed")};
    }
    if (const std::optional<QString> reason = LinkOptionMismatch(parsed)) {
        return SUsageError{*reason};
    }
    if (const std::optional<QString> misfit = TlsMisfit(parsed)) {
        return SUsageError{*misfit};
    }
    // Must come before the repeat is made: wrapped in a repeat, an empty list would hold one step
    // and pass this test.
    if (parsed.steps.empty()) {
        return SUsageError{QStringLiteral("at least one step (--send..., --expect...) is needed")};
    }
    // Needs the final link, whose argument is the default name.
    if (parsed.strName.isEmpty()) {
        parsed.strName = parsed.link.strArg;
    }
    if (reading.nRounds) {
        Repeat(parsed.steps, *reading.nRounds);
    }
    return parsed;
}

// The defaults of 5 s and 100 ms are written out here and set in SCheckArgs as nTimeoutMs and
// nSettleMs, so a change to one needs the other. The same goes for the one-hour-free wording of
// options in MakeOptions and the exit statuses that CCheckReport::Finish returns.
QString CheckUsage() {
    return QStringLiteral(
        "Usage: vexlin\n"
        "       vexlin --help | --version\n"
        "       vexlin check [LINK] (STEP... | --file FILE) [--repeat N] [--timeout SECONDS]\n"
        "                    [--settle MS] [--rx-log FILE] [--tx-log FILE] [--junit FILE]\n"
        "                    [--name NAME] [--tls [--tls-ca FILE] [--tls-fingerprint SHA256]\n"
        "                    [--tls-name NAME]]\n"
        "LINK:  --tcp HOST:PORT | --listen PORT | --serial DEVICE[,LINESETTINGS]\n"
        "       | --udp (HOST:PORT | any) [--bind PORT]\n"
        "STEP:  --send FILE | --send-hex HEX | --send-text TEXT | --wait MS\n"
        "       --expect FILE | --expect-hex HEX | --expect-text TEXT | --expect-regex RE\n"
        "Without arguments the window opens. The steps run in their order, the whole list\n"
        "--repeat N times. An expect passes as soon as what came matches it, within --timeout\n"
        "(default 5 s); bytes beyond its match fail it if they come before the next send, or\n"
        "within --settle ms (default 100) after the last expect. Over --udp, from the local port\n"
        "--bind (or one the system chooses), each send step is one datagram, to HOST:PORT or\n"
        "with \"any\" to the sender of the last datagram, and each expect step takes the next\n"
        "datagram that came, whole, without a settle time.\n"
        "--file (-f) reads the steps from a check file: one a line, written as here without the\n"
        "dashes (\"send-hex 01 03 [crc16-modbus]\"), \"repeat N\" ... \"end\", \"#\" comments, "
        "and\n"
        "a first line \"tcp HOST:PORT\", \"listen PORT\", \"serial DEVICE[,LINESETTINGS]\" or\n"
        "\"udp HOST:PORT\" that LINK overrides; files are named relative to it. LINESETTINGS\n"
        "defaults to 4800,E,7,1.\n"
        "HEX: pairs of hex digits (\"01 02 ff\", \"0x01,0x02\"); ?? any byte; * any run of bytes;\n"
        "[crc16-modbus] [crc16-ccitt] [crc32] [sum8] [xor8] [lrc8] over the step's bytes before;\n"
        "[len8] [len16be] [len16le] of the bytes after; <NAME:N> captures N bytes, <NAME> puts\n"
        "them in. TEXT takes the escapes \\r \\n \\t \\0 \\\\ \\xHH. RE: a regular expression "
        "over\n"
        "the bytes as Latin-1, anchored at the first byte not yet taken; named groups capture.\n"
        "With --tls the TCP link speaks TLS. Its certificate must verify against the system's\n"
        "CA store (or the PEM certificates in --tls-ca) and HOST (or --tls-name, also sent as\n"
        "SNI), or have the SHA-256 fingerprint --tls-fingerprint; else the link is not made.\n"
        "Exit status: 0 every step passed; 1 a comparison failed or timed out; 2 the link could\n"
        "not be made, a send failed, a file could not be read or written, the peer closed, or\n"
        "the run was interrupted; 64 a usage error.\n");
}
