/*
 * Provides path, filter, confirmation and text-formatting helpers on Qt strings and a few POSIX
 * calls. RemoveFileExt and GetFilterExt share ExtensionDot's backward scan. Format walks its
 * pattern once and hands each directive, with the next argument, to FormatDirective, which uses
 * FormatNumber for "n". FormatElapsedTime first expands its time letters, then passes the result
 * through Format with the whole days. DrivePartOf and FreeSpaceOf share VolumeOf, which climbs to
 * the nearest existing ancestor.
 */
#include "util/VornUtils.h"

#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include "Brevik.h"
#include "resources/VornStrings.h"
#include "util/SkinMessage.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Position of the dot that starts the extension of `APath`: the last of ".",
// "/", "\" and ":" when it is a dot; -1 when there is none.
qsizetype ExtensionDot(const QString& APath) {
    // Scanning from the end, the first dot or separator decides: "dir.old/file" meets "/" first
    // and has no extension, while "a.tar.gz" meets the dot before "gz".
    for (qsizetype i = APath.size() - 1; i >= 0; --i) {
        const QChar c = APath.at(i);
        if (c == u'.')
            return i;
        if (c == u'/' || c == u'\\' || c == u':')
            return -1;
    }
    return -1;
}

// A long path is one the engine takes: it must fit the engine's buffer with
// its terminating NUL.
constexpr qsizetype MaxLongPath = BREVIK_MAX_PATH - 1;

constexpr std::int64_t MsPerDay = 86'400'000;

// The size of `AValue`; negated unsigned, as that of INT64_MIN does not fit
// an int64_t.
std::uint64_t Magnitude(std::int64_t AValue) {
    // For INT64_MIN the cast gives 2^63, and 0 minus it wraps back to 2^63, which an unsigned
    // 64-bit value holds.
    return AValue < 0 ? 0 - static_cast<std::uint64_t>(AValue) : static_cast<std::uint64_t>(AValue);
}

// `AValue` in decimal with at least `AMinDigits` digits.
QString Digits(std::uint64_t AValue, int AMinDigits) {
    return QString::number(AValue).rightJustified(AMinDigits, u'0');
}

// `ADigits` (decimal digits only) with `ASeparator` between groups of three.
QString GroupThousands(const QString& ADigits, const QString& ASeparator) {
    QString result;
    const qsizetype n = ADigits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes before each digit that starts a group counted from the right: for
        // "1234567" (n 7) it goes before positions 1 and 4, giving "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            result += ASeparator;
        result += ADigits.at(i);
    }
    return result;
}

// The "n" directive: grouped integer part, `APrecision` decimals, with the
// separator and the decimal point of the user's locale.
QString FormatNumber(const TFormatArg::TValue& AValue, int APrecision) {
    bool negative = false;
    QString whole;
    QString fraction;
    if (const auto* i = std::get_if<std::int64_t>(&AValue)) {
        negative = *i < 0;
        whole = QString::number(Magnitude(*i));
        fraction.fill(u'0', APrecision);
    } else if (const auto* u = std::get_if<std::uint64_t>(&AValue)) {
        whole = QString::number(*u);
        fraction.fill(u'0', APrecision);
    } else {
        const double d = std::get<double>(AValue);
        // The sign is dropped before rounding and decided separately, so -0.001 at precision 2
        // gives "0.00" without a minus, while -0.006 gives "-0.01".
        const QString fixed = QString::number(std::fabs(d), 'f', APrecision);
        // A value that rounds to zero shows no sign.
        negative = d < 0 && std::any_of(fixed.cbegin(), fixed.cend(),
                                        [](QChar c) { return c >= u'1' && c <= u'9'; });
        const qsizetype point = fixed.indexOf(u'.');
        whole = point < 0 ? fixed : fixed.left(point);
        fraction = point < 0 ? QString() : fixed.mid(point + 1);
    }
    QString result = negative ? QStringLiteral("-") : QString();
    const QLocale locale;
    result += GroupThousands(whole, locale.groupSeparator());
    if (APrecision > 0)
        result += locale.decimalPoint() + fraction;
    return result;
}

// One directive of type `AType` with `APrecision` (-1 when none) applied to
// `AValue`; nothing when the argument is of the wrong kind.
std::optional<QString> FormatDirective(QChar AType, int APrecision,
                                       const TFormatArg::TValue& AValue) {
    // Without a precision, Digits pads to zero digits, which adds no padding.
    const int minDigits = APrecision < 0 ? 0 : APrecision;
    switch (AType.unicode()) {
    case u's':
        if (const auto* s = std::get_if<QString>(&AValue))
            return *s;
        return std::nullopt;
    case u'd':
        if (const auto* i = std::get_if<std::int64_t>(&AValue))
            return (*i < 0 ? QStringLiteral("-") : QString()) + Digits(Magnitude(*i), minDigits);
        if (const auto* u = std::get_if<std::uint64_t>(&AValue))
            return Digits(*u, minDigits);
        return std::nullopt;
    case u'u':
        if (const auto* i = std::get_if<std::int64_t>(&AValue))
            return Digits(static_cast<std::uint64_t>(*i), minDigits);
        if (const auto* u = std::get_if<std::uint64_t>(&AValue))
            return Digits(*u, minDigits);
        return std::nullopt;
    case u'n':
        // A text argument fails "n"; integers and doubles both go to FormatNumber, with 2 decimals
        // when no precision is given.
        if (std::holds_alternative<QString>(AValue))
            return std::nullopt;
        return FormatNumber(AValue, APrecision < 0 ? 2 : APrecision);
    }
    return std::nullopt;
}

// Appends the field of time letter `ALetter` (lower case) repeated `ACount`
// times to `AResult`; false when `ALetter` is not a time letter.
bool AppendTimeField(QString& AResult, char16_t ALetter, qsizetype ACount,
                     std::int64_t ATimeOfDayMs) {
    switch (ALetter) {
    case u'h':
        // The time of day is under one day, so hours range from 0 to 23; a single "h" gives "7"
        // and two or more give "07".
        AResult += Digits(ATimeOfDayMs / 3'600'000, ACount >= 2 ? 2 : 0);
        return true;
    case u'n':
        AResult += Digits(ATimeOfDayMs / 60'000 % 60, ACount >= 2 ? 2 : 0);
        return true;
    case u's':
        AResult += Digits(ATimeOfDayMs / 1'000 % 60, ACount >= 2 ? 2 : 0);
        return true;
    case u'z':
        // Only exactly three z's pad: 4 ms gives "004" for "zzz" but "4" for "z", "zz" or "zzzz".
        AResult += Digits(ATimeOfDayMs % 1'000, ACount == 3 ? 3 : 0);
        return true;
    }
    return false;
}

} // namespace

QString RemoveFileExt(const QString& APath) {
    const qsizetype dot = ExtensionDot(APath);
    return dot < 0 ? APath : APath.left(dot);
}

bool ToLongPathName(const QString& APath, QString& ALongPath) {
    ALongPath.clear();
    // A NUL would end the path early and name another file.
    if (APath.contains(QChar::Null))
        return false;
    const QByteArray path = QFile::encodeName(APath);
    // realpath fails for a path that does not exist, so only existing paths get a long form; the
    // buffer it allocates is released with free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.constData(), nullptr),
                                                               &std::free);
    if (!resolved)
        return false;
    QString longPath = QFile::decodeName(resolved.get());
    // realpath drops a trailing slash, so it is put back and a folder given as "x/" still ends in
    // "/".
    if (APath.endsWith(u'/') && !longPath.endsWith(u'/'))
        longPath += u'/';
    // The limit counts the bytes of the encoded path, so a name with multi-byte characters can
    // exceed it with fewer characters.
    if (QFile::encodeName(longPath).size() > MaxLongPath)
        return false;
    ALongPath = longPath;
    return true;
}

QString GetTempDirectory() {
    const char* env = std::getenv("TMPDIR");
    QString temp = env != nullptr && *env != '\0' ? QFile::decodeName(env) : QStringLiteral("/tmp");
    if (!temp.endsWith(u'/'))
        temp += u'/';
    QString longPath;
    // When the directory does not exist or its long form is too long, the unresolved text with its
    // slash is returned.
    return ToLongPathName(temp, longPath) ? longPath : temp;
}

QString GetFilterExt(const QString& AFilter, int AIndex) {
    QString rest = AFilter;
    for (int entry = 1;; ++entry) {
        // Each pass consumes one description and, unless it is the wanted entry, its patterns;
        // running out of "|" before reaching AIndex, as for any index below 1, gives empty.
        const qsizetype descriptionEnd = rest.indexOf(u'|');
        if (descriptionEnd < 0)
            return {};
        rest.remove(0, descriptionEnd + 1);
        const qsizetype patternsEnd = rest.indexOf(u'|');
        if (entry == AIndex) {
            const QString patterns = patternsEnd < 0 ? rest : rest.left(patternsEnd);
            // indexOf gives -1 when there is no ";", and left(-1) keeps the whole text, so a lone
            // pattern is its own first pattern.
            const QString first = patterns.left(patterns.indexOf(u';'));
            const qsizetype dot = ExtensionDot(first);
            return dot < 0 ? QString() : first.mid(dot + 1);
        }
        if (patternsEnd < 0)
            return {};
        rest.remove(0, patternsEnd + 1);
    }
}

bool ConfirmWithToAll(TSkinMessage* ASkinMessage, const QString& AText, bool& AYesToAll,
                      bool& ACancel, bool& ANoToAll) {
    ACancel = false;
    // No to All is checked before Yes to All, so when both are set the answer is false.
    if (ANoToAll)
        return false;
    if (AYesToAll)
        return true;
    if (ASkinMessage == nullptr)
        return true;
    const TModalResult answer = ASkinMessage->MessageDlg(
        AText, TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel | mbNoToAll | mbYesToAll);
    switch (answer) {
    case TModalResult::mrNo:
        return false;
    case TModalResult::mrCancel:
        ACancel = true;
        return true;
    case TModalResult::mrNoToAll:
        ANoToAll = true;
        return false;
    case TModalResult::mrYesToAll:
        AYesToAll = true;
        return true;
    default: // Yes, or the box closed another way
        return true;
    }
}

QString Format(const QString& APattern, std::initializer_list<TFormatArg> AArgs) {
    QString result;
    // Arguments are consumed strictly in order, one per s, d, u or n directive, even when the
    // directive cannot use its argument and is copied unchanged.
    const TFormatArg* nextArg = AArgs.begin();
    const qsizetype n = APattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = APattern.at(i);
        if (c != u'%') {
            result += c;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int precision = -1;
        if (j < n && APattern.at(j) == u'.') {
            ++j;
            const qsizetype digitsStart = j;
            // At most four precision digits are read: in "%.12345d" the precision is 1234 and "5"
            // becomes the type, so the whole text is copied unchanged.
            while (j < n && APattern.at(j).isDigit() && j - digitsStart < 4)
                ++j;
            if (j > digitsStart)
                precision = APattern.mid(digitsStart, j - digitsStart).toInt();
        }
        if (j >= n) {
            result += APattern.mid(i);
            break;
        }
        const QChar type = APattern.at(j);
        const qsizetype end = j + 1;
        // "%%" gives one percent sign, but "%.2%" has a precision and is copied unchanged.
        if (type == u'%' && precision < 0) {
            result += u'%';
        } else if (type == u's' || type == u'd' || type == u'u' || type == u'n') {
            std::optional<QString> field;
            if (nextArg != AArgs.end())
                field = FormatDirective(type, precision, (nextArg++)->Value());
            // With no argument left the field stays empty and the directive's own text is copied,
            // so "%d" with no arguments stays "%d".
            result += field.value_or(APattern.mid(i, end - i));
        } else {
            result += APattern.mid(i, end - i);
        }
        i = end;
    }
    return result;
}

QString FormatElapsedTime(const QString& APattern, double ADuration) {
    // 1.5 days is 129,600,000 ms; modulo 86,400,000 that leaves 43,200,000, which "hh:nn" shows as
    // "12:00". -1.5 days gives the same time of day.
    const std::int64_t timeOfDay =
        std::llabs(std::llround(ADuration * static_cast<double>(MsPerDay))) % MsPerDay;
    QString text;
    const qsizetype n = APattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = APattern.at(i);
        if (c == u'"' || c == u'\'') {
            // A quote with no closing partner copies everything after it to the end of the
            // pattern.
            const qsizetype close = APattern.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? n : close;
            text += APattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QChar letter = c.toLower();
        qsizetype count = 1;
        while (i + count < n && APattern.at(i + count).toLower() == letter)
            ++count;
        if (AppendTimeField(text, letter.unicode(), count, timeOfDay)) {
            i += count;
        } else {
            // Characters that are not time letters, such as "%" and "d", are copied, so a "%d" in
            // the pattern reaches Format and receives the days.
            text += c;
            ++i;
        }
    }
    // The days go in as an int64, so "%d" gets 1 for 1.5 days and -1 for -1.5 days.
    return Format(text, {static_cast<std::int64_t>(std::trunc(ADuration))});
}

QString CheckBoxInfoText(const QString& ACaption, bool AChecked) {
    return ACaption + QStringLiteral(": ") + LoadStr(AChecked ? TStringId::Yes : TStringId::No);
}

namespace {

QStorageInfo VolumeOf(const QString& APath) {
    QString existing = QFileInfo(APath).absoluteFilePath();
    // Climbs parent by parent until a path exists; the path of "/" is "/" itself, which ends the
    // loop when nothing above exists.
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            break;
        existing = parent;
    }
    return QStorageInfo(existing);
}

} // namespace

QString DrivePartOf(const QString& APath) {
    const QStorageInfo volume = VolumeOf(APath);
    return volume.isValid() ? volume.rootPath() : QString();
}

qint64 FreeSpaceOf(const QString& APath) {
    const QStorageInfo volume = VolumeOf(APath);
    return volume.isValid() ? volume.bytesAvailable() : -1;
}

qint64 RegularFileSize(const QString& APath) {
    struct stat st;
    // An empty path is rejected before stat; stat follows links, so a link to a regular file
    // reports the target's size, and a folder gives 0.
    if (APath.isEmpty() || ::stat(QFile::encodeName(APath).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return 0;
    return st.st_size;
}

// Without a "/", lastIndexOf gives -1 and the whole path is returned.
QString FileNamePart(const QString& APath) { return APath.mid(APath.lastIndexOf('/') + 1); }

QString TargetFolderOf(const QString& ATarget) {
    const QString full = QFileInfo(ATarget).absoluteFilePath();
    // The slash is kept, so "/data/logs/run.log" gives "/data/logs/".
    return full.left(full.lastIndexOf('/') + 1);
}

