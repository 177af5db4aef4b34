#include "library/KQSegmentBar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>
#include <QToolButton>

#include "platform/L10n.h"

using namespace Qt::StringLiterals;

namespace {
struct SegmentLook {
    const char *themeIcon;
    QStyle::StandardPixmap fallback;
    const char *tipKey;
};

constexpr SegmentLook kLooks[KQSegmentBar::SegmentCount] = {
    {"list-add", QStyle::SP_DialogOpenButton, "segment_import"},
    {"list-remove", QStyle::SP_DialogDiscardButton, "segment_remove"},
    {"edit-clear-all", QStyle::SP_DialogResetButton, "segment_clear"},
    {"system-file-manager", QStyle::SP_DirOpenIcon, "segment_reveal"},
    {"document-print-preview", QStyle::SP_FileDialogContentsView, "segment_preview"},
    {"dialog-information", QStyle::SP_MessageBoxInformation, "segment_info"},
    {"go-down", QStyle::SP_ArrowDown, "segment_movedown"},
};
}  // namespace

KQSegmentBar::KQSegmentBar(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < SegmentCount; ++i) {
        auto *btn = new QToolButton(this);
        const SegmentLook &look = kLooks[i];
        btn->setIcon(QIcon::fromTheme(QLatin1String(look.themeIcon), style()->standardIcon(look.fallback)));
        btn->setToolTip(L10n::text(look.tipKey));
        btn->setAutoRaise(false);
        btn->setObjectName(u"segment%1"_s.arg(i));
        connect(btn, &QToolButton::clicked, this, [this, i] { emit clicked(i); });
        layout->addWidget(btn);
        mButtons.append(btn);
    }
    layout->addStretch(1);
}

void KQSegmentBar::setEnabled(int segment, bool enabled)
{
    if (QToolButton *btn = button(segment))
        btn->setEnabled(enabled);
}

bool KQSegmentBar::isEnabled(int segment) const
{
    QToolButton *btn = button(segment);
    return btn && btn->isEnabled();
}

QToolButton *KQSegmentBar::button(int segment) const
{
    return segment >= 0 && segment < mButtons.size() ? mButtons.at(segment) : nullptr;
}

void KQSegmentBar::click(int segment)
{
    if (QToolButton *btn = button(segment); btn && btn->isEnabled())
        btn->click();
}
