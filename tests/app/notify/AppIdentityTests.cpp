/*
 * Checks the app's desktop entry id and file name, and which program folders installedAt counts as
 * installed. Per these cases, a folder counts only when a regular file named exactly after the
 * entry lies in share/applications under the same prefix as the folder's bin.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TolvaneApp/notify/AppIdentity.hpp"

namespace tolvane {
namespace {

TEST(AppIdentity, theDesktopEntryIsNamedAfterTheBundleId) {
    EXPECT_EQ(AppIdentity::desktopEntryId(), "com.mevra.tolvane");
    EXPECT_EQ(AppIdentity::desktopEntryFile(), "com.mevra.tolvane.desktop");
}

TEST(AppIdentity, aProgramIsInstalledOnlyWithItsEntryInItsPrefix) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QDir p(prefix.path());
    // Creates the parent folders of a path under the prefix, then an empty file there. An ASSERT
    // inside this void lambda only returns from the lambda, not from the test.
    const auto touch = [&](const QString& relative) {
        p.mkpath(QFileInfo(p.filePath(relative)).path());
        QFile f(p.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch("usr/share/applications/com.mevra.tolvane.desktop");
    touch("build/share/applications/tolvane.desktop");
    // The .keep file turns the entry's name into a folder, so the name exists but is not a file.
    touch("other/share/applications/com.mevra.tolvane.desktop/.keep");  // a folder, not an entry
    p.mkpath("usr/bin");
    p.mkpath("build/bin");
    p.mkpath("other/bin");
    p.mkpath("usr/lib/tolvane");
    const struct {
        QString programDir;
        bool installed;
    } cases[] = {
        {p.filePath("usr/bin"), true},
        {p.filePath("build/bin"), false},   // an entry of another name
        {p.filePath("other/bin"), false},   // the name is a folder
        {p.filePath("usr/lib/tolvane"), false},  // not beside the prefix's share folder
        {p.filePath("missing/bin"), false},
        {QString(), false},
    };
    // Each failure prints its program folder, so a failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(AppIdentity::installedAt(c.programDir), c.installed) << c.programDir.toStdString();
}

}  // namespace
}  // namespace tolvane
