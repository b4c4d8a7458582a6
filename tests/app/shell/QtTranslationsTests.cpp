// Qt's own texts in the app's language: standard buttons, the save dialog and a text field's menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

#include <memory>

#include "TolvaneApp/shell/QtTranslations.hpp"

namespace tolvane {
namespace {

// Label and button texts, with & mnemonic markers removed so that "&Save" compares as "Save".
QStringList shownTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) texts << label->text().remove(u'&');
    for (const QAbstractButton* button : widget.findChildren<QAbstractButton*>()) texts << button->text().remove(u'&');
    return texts;
}

TEST(QtTranslations, QtsOwnTextsAreChinese) {
    // install returns null when the translation file is missing. The ASSERT then stops the test
    // and names the folder that was searched.
    QTranslator* translator = QtTranslations::install(*qApp);
    ASSERT_NE(translator, nullptr) << "no qtbase_zh_CN in " << QtTranslations::systemFolder().toStdString()
                                   << " (the package qt6-translations-l10n)";

    QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "取消");
    // The Save text may carry a mnemonic as & or as an (S) suffix, so both are stripped before
    // comparing.
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().remove(u'&').remove("(S)"), "保存");

    QFileDialog dialog(nullptr, QStringLiteral("存储为图片"));
    // The non-native dialog is built from Qt widgets, so its labels and buttons exist as children
    // to search.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList texts = shownTexts(dialog);
    EXPECT_TRUE(texts.contains("查找范围：")) << texts.join(" | ").toStdString();
    for (const QString english : {"Look in:", "File name:", "Save", "Cancel", "Files of type:"})
        EXPECT_FALSE(texts.contains(english)) << english.toStdString() << " in " << texts.join(" | ").toStdString();

    QLineEdit field;
    // createStandardContextMenu hands the new menu to the caller, and the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList actions;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) actions << action->text();
    EXPECT_TRUE(actions.filter("复制").size() == 1) << actions.join(" | ").toStdString();
    EXPECT_TRUE(actions.filter("Copy").isEmpty()) << actions.join(" | ").toStdString();

    // The translator is removed and deleted, so later tests, including the next one, see Qt's
    // texts untranslated.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

TEST(QtTranslations, WithoutTheFileQtStaysAsItIs) {
    // A folder without the file gives null and installs nothing, so the Cancel button keeps its
    // English text.
    EXPECT_EQ(QtTranslations::install(*qApp, QStringLiteral("/nonexistent/translations")), nullptr);
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Cancel");
}

}  // namespace
}  // namespace tolvane
