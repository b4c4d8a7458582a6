// Raised cards in a page: their surfaces, not their widgets with the shadow's room, line up with the
// header and the page margins, and stand 20 apart in a column of cards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

#include "TolvaneApp/design/DSCard.hpp"
#include "TolvaneApp/pages/frame/CardColumn.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"
#include "TolvaneApp/pages/frame/TableCard.hpp"

namespace tolvane {
namespace {

/// A card's surface in the page column's coordinates.
QRectF surfaceIn(QWidget* column, QWidget* card, const QRectF& surface) {
    return surface.translated(card->mapTo(column, QPoint(0, 0)));
}

TEST(CardColumn, SurfacesLineUpWithTheHeaderAndTheMargins) {
    struct Case {
        const char* name;
        bool scrolls;
        // Builds the content and returns the surfaces of its cards, read after layout.
        std::function<QWidget*(std::vector<std::function<QRectF(QWidget*)>>&)> build;
    };
    const std::vector<Case> cases{
        {"column of cards", true,
         [](auto& surfaces) {
             auto* content = new QWidget;
             auto* column = makeCardColumn(content);
             for (int i = 0; i < 3; ++i) {
                 auto* card = new DS::DSCard(QStringLiteral("卡片"), std::nullopt, 20);
                 card->setContent(new QLabel(QStringLiteral("内容")));
                 addCard(column, card);
                 surfaces.push_back([card](QWidget* c) { return surfaceIn(c, card, card->surfaceRect()); });
             }
             return content;
         }},
        {"table under a row", false,
         [](auto& surfaces) {
             auto* row = new QWidget;
             row->setFixedHeight(30);
             QWidget* content = tablePageContent({row}, new QWidget);
             auto* card = content->findChild<TableCard*>();
             surfaces.push_back([card](QWidget* c) { return surfaceIn(c, card, card->surfaceRect()); });
             return content;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::function<QRectF(QWidget*)>> surfaces;
        auto* header = new QWidget;
        header->setFixedHeight(40);
        Page page(c.scrolls, header, c.build(surfaces));
        page.resize(700, 900);
        page.show();
        QCoreApplication::processEvents();
        QWidget* column = page.column();
        const QRect headerAt = header->geometry();
        QRectF previous;
        for (std::size_t i = 0; i < surfaces.size(); ++i) {
            const QRectF surface = surfaces[i](column);
            EXPECT_EQ(surface.left(), headerAt.left());
            EXPECT_EQ(surface.right(), headerAt.right() + 1);
            if (i > 0) {
                EXPECT_EQ(surface.top() - previous.bottom(), 20);
            }
            previous = surface;
        }
        if (!c.scrolls) {
            EXPECT_EQ(previous.bottom(), column->height() - 24);  // the table fills the page
        }
    }
}

}  // namespace
}  // namespace tolvane
