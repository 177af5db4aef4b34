#pragma once
// The placeholder drawn over the library table while it has no rows: a
// dashed rounded square with a downward arrow and a prompt inviting the user
// to drop files. Highlighted while files are dragged over the table.
#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QWidget>

class JKDropInTipsView : public QWidget {
    Q_OBJECT
public:
    explicit JKDropInTipsView(QWidget *parent = nullptr);

    void setDefaultValue();

    QString strPromot() const { return mStrPromot; }
    void setStrPromot(const QString &s);
    QColor clrNorBg() const { return mClrNorBg; }
    void setClrNorBg(const QColor &c);
    QColor clrHlBg() const { return mClrHlBg; }
    void setClrHlBg(const QColor &c);
    QColor clrNorArrowFill() const { return mClrNorArrowFill; }
    void setClrNorArrowFill(const QColor &c);
    QColor clrHlArrowFill() const { return mClrHlArrowFill; }
    void setClrHlArrowFill(const QColor &c);
    double fArrowWidth() const { return mFArrowWidth; }
    void setFArrowWidth(double w);
    double fArrowRectWidth() const { return mFArrowRectWidth; }
    void setFArrowRectWidth(double w);
    bool bHighlighted() const { return mBHighlighted; }
    void setBHighlighted(bool b);

    // The colours in use for the current highlight state.
    QColor currentBackground() const { return mBHighlighted ? mClrHlBg : mClrNorBg; }
    QColor currentArrowFill() const { return mBHighlighted ? mClrHlArrowFill : mClrNorArrowFill; }

    // Geometry in coordinates whose y axis grows upwards from the bottom edge
    // of a w x h view (the drawing flips them into widget coordinates).
    static QRectF arrowSquare(double w, double h, double squareSide);
    static QPolygonF arrowPolygon(double w, double h, double squareSide, double arrowWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString mStrPromot;
    QColor mClrNorBg;
    QColor mClrHlBg;
    QColor mClrNorArrowFill;
    QColor mClrHlArrowFill;
    double mFArrowWidth = 50;
    double mFArrowRectWidth = 100;
    bool mBHighlighted = false;
};
