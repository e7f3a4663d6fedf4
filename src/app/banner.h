#pragma once
// The banner across the top of the main window: a fixed picture whose
// middle slice is repeated to fill the banner's width.
#include <QList>
#include <QPixmap>
#include <QWidget>

namespace app {

// Left edges, in twips, of the copies of the 300-twip slice that starts at
// 8850 twips: 300 × i + 8850 for i = 1, 2, … while that is less than the
// banner's width − 4000. The picture from 8850 twips on fills the last 4000.
QList<int> bannerSliceLefts(int bannerWidthTwips);

class Banner : public QWidget {
public:
    explicit Banner(QWidget* parent = nullptr);
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap picture_;
};

}  // namespace app
