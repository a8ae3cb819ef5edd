/*
 * Keeps the drivers of the PDF tool verb in one map keyed by tool name, and turns the text of a
 * --do option into actions a session can play. PdfToolDriverRegistration objects fill the map
 * through registerPdfToolDriver, and callers read it through pdfToolDrivers. The parser and
 * phaseName share no state with the map.
 */
#include "dev/PdfToolDriver.h"

using namespace Qt::StringLiterals;

namespace tolvane::dev {

namespace {

// The map is built on the first call, so static registration objects in different source files can
// add to it whatever order they are initialised in.
std::map<QString, PdfToolDriver>& registry()
{
    static std::map<QString, PdfToolDriver> drivers;
    return drivers;
}

} // namespace

QList<PdfToolAction> parsePdfToolActions(const QString& actions)
{
    QStringList pieces;
    QString current;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const QChar c = actions[i];
        // A backslash is special only directly before a semicolon and is kept anywhere else:
        // "a\;b; c" gives the pieces "a;b" and " c".
        if (c == u'\\' && i + 1 < actions.size() && actions[i + 1] == u';') {
            current += u';';
            ++i;
        } else if (c == u';') {
            pieces.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece has no semicolon after it, so it is added here.
    pieces.append(current);

    QList<PdfToolAction> parsed;
    for (const QString& piece : pieces) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        PdfToolAction action;
        const qsizetype space = trimmed.indexOf(u' ');
        action.name = space < 0 ? trimmed : trimmed.left(space);
        // Only the ends are trimmed: "password a  b" keeps both inner spaces in text, while words
        // becomes "a" and "b".
        action.text = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
        action.words = action.text.split(u' ', Qt::SkipEmptyParts);
        parsed.append(action);
    }
    return parsed;
}

void registerPdfToolDriver(const QString& tool, PdfToolDriver driver)
{
    // A driver without a session factory removes the tool's entry, so each driver stored here has
    // a makeSession that can be called.
    if (driver.makeSession)
        registry()[tool] = std::move(driver);
    else
        registry().erase(tool);
}

const std::map<QString, PdfToolDriver>& pdfToolDrivers() { return registry(); }

PdfToolDriverRegistration::PdfToolDriverRegistration(const char* tool, PdfToolDriver driver)
{
    registerPdfToolDriver(QString::fromUtf8(tool), std::move(driver));
}

QString phaseName(const VaraVadidEdodPhase& phase)
{
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            // The final branch takes every remaining alternative, so a new one added to the
            // variant would print as "failure" until it gets a branch of its own.
            if constexpr (std::is_same_v<T, VaraVadidEdodPhase::Configuring>)
                return u"configuring"_s;
            else if constexpr (std::is_same_v<T, VaraVadidEdodPhase::Running>)
                return u"running"_s;
            else if constexpr (std::is_same_v<T, VaraVadidEdodSuccess>)
                return u"success"_s;
            else
                return u"failure"_s;
        },
        phase.value);
}

} // namespace tolvane::dev
