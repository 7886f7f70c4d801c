// The Audit trail view: the trail filtered by user, event and day; the
// verification said, also of a trail changed behind the program's back; the
// report written as PDF.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <filesystem>

#include "archive/qt/AuditDlg.h"
#include "archive/qt/HistoryDlg.h"
#include "support/InstrumentBuilders.h"
#include "support/TestEnvironment.h"

namespace oront::archive {
namespace {

TEST(AuditDialog, FiltersVerifiesAndExportsTheTrail) {
    const auto folder = test::FreshTestFolder("audit-dialog");
    const std::string path = (folder / "archive.sqlite").string();
    {
        Archive a;
        std::string error;
        a.SetActor({"ada", "Ada Admin"});
        ASSERT_TRUE(a.Open(path, OpenMode::ReadWrite, error)) << error;
        ASSERT_TRUE(a.AddDownload(MakeDemoImage(), 1000, nullptr, error)) << error;
        ASSERT_TRUE(a.AddUser("otto", "Otto Operator", audit::Role::Operator, "new operator", error)) << error;
        a.SetActor({"otto", "Otto Operator"});
        ASSERT_TRUE(a.RecordEvent(audit::Action::Erase, "instrument erased", "{}", error)) << error;
    }
    CAuditDlg dlg(path);
    ASSERT_EQ(dlg.Table()->rowCount(), 4);  // user added, download archived, user added, instrument erased
    auto* user = dlg.findChild<QComboBox*>(QStringLiteral("user"));
    auto* event = dlg.findChild<QComboBox*>(QStringLiteral("event"));
    ASSERT_TRUE(user && event);
    user->setCurrentText(QStringLiteral("otto"));
    ASSERT_EQ(dlg.Table()->rowCount(), 1);
    EXPECT_EQ(dlg.Table()->item(0, 3)->text(), QStringLiteral("instrument erased"));
    user->setCurrentIndex(0);
    event->setCurrentText(QStringLiteral("user added"));
    ASSERT_EQ(dlg.Table()->rowCount(), 2);
    EXPECT_EQ(dlg.Table()->item(1, 4)->text(), QStringLiteral("new operator"));

    dlg.findChild<QPushButton*>(QStringLiteral("verify"))->click();
    EXPECT_TRUE(dlg.StatusText().startsWith(QStringLiteral("Verified"))) << dlg.StatusText().toStdString();
    const QString target = QString::fromStdString((folder / "trail.pdf").string());
    dlg.chooseExportFile = [&target] { return target; };
    dlg.findChild<QPushButton*>(QStringLiteral("export"))->click();
    QFile pdf(target);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << dlg.StatusText().toStdString();
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));

    // Changed with SQLite: the view says so.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER audit_no_update; UPDATE audit SET reason = '' WHERE seq = 3", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    dlg.findChild<QPushButton*>(QStringLiteral("verify"))->click();
    EXPECT_TRUE(dlg.StatusText().contains(QStringLiteral("changed outside the program")))
        << dlg.StatusText().toStdString();
    EXPECT_TRUE(dlg.StatusText().contains(QStringLiteral("entry 3 was changed"))) << dlg.StatusText().toStdString();
}

// History's Sign... signs the chosen download after the signing password;
// a wrong one is refused and said.
TEST(AuditDialog, HistorySignsTheChosenDownload) {
    const auto folder = test::FreshTestFolder("history-sign");
    const std::string path = (folder / "archive.sqlite").string();
    {
        Archive a;
        std::string error;
        ASSERT_TRUE(a.Open(path, OpenMode::ReadWrite, error) && a.AddDownload(MakeDemoImage(), 1000, nullptr, error) &&
                    a.SetSigningPassword("", "signs-here", error))
            << error;
    }
    QSettings settings(QString::fromStdString((folder / "history.ini").string()), QSettings::IniFormat);
    CHistoryDlg dlg(path, settings);
    dlg.Table()->selectRow(0);
    auto* sign = dlg.findChild<QPushButton*>(QStringLiteral("sign"));
    ASSERT_TRUE(sign && sign->isEnabled());
    QString password = QStringLiteral("guess");
    dlg.askSignature = [&password](audit::Meaning& meaning, QString& answer) {
        meaning = audit::Meaning::Approved;
        answer = password;
        return true;
    };
    sign->click();
    EXPECT_TRUE(dlg.StatusText().contains(QStringLiteral("wrong signing password"))) << dlg.StatusText().toStdString();
    password = QStringLiteral("signs-here");
    sign->click();
    EXPECT_TRUE(dlg.StatusText().startsWith(QStringLiteral("Download 1 signed: Approved by")))
        << dlg.StatusText().toStdString();
    Archive a;
    std::string error;
    std::vector<Signature> signatures;
    ASSERT_TRUE(a.Open(path, OpenMode::ReadOnly, error) && a.Signatures(SignedKind::Download, 1, signatures, error));
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_TRUE(signatures[0].Valid());
}

// History's "Archive" setting: another file shows its history at once and
// is kept; a location with a password is refused and nothing is kept.
TEST(AuditDialog, HistoryChoosesTheArchiveWithoutKeepingAPassword) {
    const auto folder = test::FreshTestFolder("history-location");
    const std::string other = (folder / "other.sqlite").string();
    {
        Archive a;
        std::string error;
        ASSERT_TRUE(a.Open(other, OpenMode::ReadWrite, error) && a.AddDownload(MakeDemoImage(), 1000, nullptr, error))
            << error;
    }
    QSettings settings(QString::fromStdString((folder / "history.ini").string()), QSettings::IniFormat);
    CHistoryDlg dlg((folder / "empty.sqlite").string(), settings);
    dlg.UseLocationSetting(true);
    EXPECT_EQ(dlg.Table()->rowCount(), 0);
    auto* location = dlg.findChild<QLineEdit*>(QStringLiteral("archiveLocation"));
    ASSERT_NE(location, nullptr);
    location->setText(QStringLiteral("postgresql://otto:secret@archive.example.com/oront"));
    emit location->editingFinished();
    EXPECT_TRUE(dlg.StatusText().contains(QStringLiteral("holds a password"))) << dlg.StatusText().toStdString();
    EXPECT_EQ(CHistoryDlg::ArchiveLocation(settings), "");
    EXPECT_FALSE(dlg.LocationChanged());
    location->setText(QString::fromStdString(other));
    emit location->editingFinished();
    EXPECT_EQ(CHistoryDlg::ArchiveLocation(settings), other);
    EXPECT_TRUE(dlg.LocationChanged());
    EXPECT_EQ(dlg.Location(), other);
    EXPECT_EQ(dlg.Table()->rowCount(), 1) << "the chosen archive's history";
}

}  // namespace
}  // namespace oront::archive
