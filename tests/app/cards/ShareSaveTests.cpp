// Saving a card: the save dialog's folder, the reason of a failed save in the user's language, and the
// receipt's amounts under a locale that writes decimal commas (the app runs under the user's locale).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "TolvaneApp/cards/ReceiptCard.hpp"
#include "TolvaneApp/cards/ShareExport.hpp"
#include "TolvaneApp/cards/ShareSheetRules.hpp"
#include "tests/app/SystemLocale.hpp"
#include "tests/core/TestFiles.hpp"

namespace tolvane {
namespace {

TEST(ShareSave, TheDialogOpensInThePicturesFolderElseAtHome) {
    const QString home = "/home/ada", pictures = "/home/ada/图片";
    const struct {
        QString pictures;
        bool exists;
        QString expected;
    } cases[] = {
        {pictures, true, pictures},
        {pictures, false, home},  // a configured folder that is not there: never the working folder
        {"", false, home},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareSheetRules::saveFolder(c.pictures, home, [&](const QString& path) { return c.exists && path == pictures; }),
                  c.expected)
            << c.pictures.toStdString() << " " << c.exists;
}

// The desktop's own answer: XDG_PICTURES_DIR of the user's folders file, or ~/Pictures, when it exists.
TEST(ShareSave, ThePicturesFolderIsTheDesktops) {
    const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QString home = QString::fromStdString(testing_files::freshDir());
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    EXPECT_EQ(ShareExport::saveFolder(), home);  // ~/Pictures is not there
    QDir(home).mkpath("Pictures");
    EXPECT_EQ(ShareExport::saveFolder(), home + "/Pictures");
    QDir(home).mkpath(".config");
    QDir(home).mkpath("Bilder");
    std::ofstream((home + "/.config/user-dirs.dirs").toStdString()) << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(ShareExport::saveFolder(), home + "/Bilder");
    qputenv("HOME", savedHome);
    if (savedConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", savedConfig);
}

// The reason after "存储失败：" is the system's own text in the user's language, not Qt's English one.
TEST(ShareSave, AFailedSaveGivesTheSystemsReasonInTheUsersLanguage) {
    testing_app::ScopedSystemLocale german("de_DE.UTF-8");
    if (!german.active()) GTEST_SKIP() << "no de_DE locale can be made here (localedef)";
    if (QString::fromLocal8Bit(std::strerror(ENOENT)) == "No such file or directory")
        GTEST_SKIP() << "the C library has no German texts here (libc-l10n)";
    const QString dir = QString::fromStdString(testing_files::freshDir());
    EXPECT_EQ(ShareExport::saveTo(dir + "/missing/card.png", "png"), "存储失败：Datei oder Verzeichnis nicht gefunden");
    QFile(dir + "/card.png").open(QIODevice::WriteOnly);  // a file where a folder should be
    EXPECT_EQ(ShareExport::saveTo(dir + "/card.png/inner.png", "png"), "存储失败：Ist kein Verzeichnis");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"card.png"});  // no temporary left
}

TEST(ShareSave, ReceiptAmountsKeepTheirDecimalPointUnderTheUsersLocale) {
    testing_app::ScopedSystemLocale german("de_DE.UTF-8");
    if (!german.active()) GTEST_SKIP() << "no de_DE locale can be made here (localedef)";
    ShareData d(SharePeriod::today, 20260115, 20260115);
    d.cost = 12.5;
    d.fullyPriced = true;
    EXPECT_EQ(ReceiptCard::total(d), "$12.50");
    ShareData::Item item;
    item.cost = 3.456;
    item.priced = true;
    EXPECT_EQ(ReceiptCard::itemPrice(item, true).text, "3.46");
}

}  // namespace
}  // namespace tolvane
