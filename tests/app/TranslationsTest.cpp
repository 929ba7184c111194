#include "app/Translations.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

// Qt's own dialogs speak Chinese once the translation is installed, whatever LANG says
// (the suite runs with LANG=C.UTF-8).
class TranslationsTest final : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        // A translator removes itself from the application when it is destroyed.
        qDeleteAll(qApp->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly));
    }

    void standardButtonsAndFileDialogSpeakChinese()
    {
        QMessageBox english(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(english.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Yes"));

        QVERIFY2(Translations::installQtChinese(qApp), qPrintable(Translations::missingMessage()));

        QMessageBox box(QMessageBox::Question, QString(), QString(),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")));
        QVERIFY(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));
        QVERIFY(box.button(QMessageBox::Ok)->text().startsWith(QStringLiteral("确定")));
        QVERIFY(box.button(QMessageBox::Cancel)->text().startsWith(QStringLiteral("取消")));

        // Qt's own file dialog (the one drawn without a platform theme): its "Look in" label.
        QFileDialog dialog(nullptr, QString(), QDir::tempPath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const auto labels = dialog.findChildren<QLabel *>(QStringLiteral("lookInLabel"));
        QVERIFY(!labels.isEmpty());
        QVERIFY2(!labels.first()->text().contains(QStringLiteral("Look in")), qPrintable(labels.first()->text()));
    }
};

POSTLOOM_TEST(TranslationsTest)
#include "TranslationsTest.moc"
