// The shared main of every test executable: runs each registered test class in turn.
// `-class Name` (repeatable) runs only the named classes; other arguments go to QtTest.

#include "support/TestRegistry.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace TestSupport {

namespace {
struct Entry
{
    const char *name;
    Factory factory;
};
std::vector<Entry> &entries()
{
    static std::vector<Entry> list;
    return list;
}
} // namespace

bool registerTest(const char *name, Factory factory)
{
    entries().push_back({ name, std::move(factory) });
    return true;
}

} // namespace TestSupport

int main(int argc, char **argv)
{
    // Settings and standard folders of the tests stay apart from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Postloom-tests"));
    // And apart from each other's: the classes run side by side, a process each, and what
    // one keeps there (the main window's size and columns) must not reach another.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QStringList only;
    QStringList passOn;
    const QStringList args = app.arguments();
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-class") && i + 1 < args.size())
            only << args[++i];
        else
            passOn << args[i];
    }
    int failures = 0;
    int ran = 0;
    for (const auto &entry : TestSupport::entries()) {
        if (!only.isEmpty() && !only.contains(QLatin1String(entry.name)))
            continue;
        std::unique_ptr<QObject> test = entry.factory();
        failures += QTest::qExec(test.get(), passOn);
        ++ran;
    }
    // A class asked for by name that is not registered is a failure, never an empty pass.
    for (const QString &name : std::as_const(only)) {
        const auto &all = TestSupport::entries();
        if (std::none_of(all.begin(), all.end(), [&](const auto &e) { return name == QLatin1String(e.name); })) {
            std::fprintf(stderr, "no test class named %s in this executable\n", qPrintable(name));
            ++failures;
        }
    }
    std::printf("%d test classes run, %d failing test functions\n", ran, failures);
    return failures == 0 && ran > 0 ? 0 : 1;
}
