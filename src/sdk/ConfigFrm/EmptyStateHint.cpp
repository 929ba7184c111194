#include "sdk/ConfigFrm/EmptyStateHint.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Harbek::ConfigFrm {

EmptyStateHint::EmptyStateHint(QAbstractItemView *view, const QString &text)
    : QWidget(view->viewport())
    , m_view(view)
    , m_viewport(view->viewport())
{
    setObjectName(QStringLiteral("emptyHint"));
    label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("emptyHintText"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QPalette quiet = label->palette();
    quiet.setColor(QPalette::WindowText, quiet.color(QPalette::PlaceholderText));
    label->setPalette(quiet);
    m_buttons = new QHBoxLayout;
    m_buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addSpacing(6);
    layout->addLayout(m_buttons);
    layout->addStretch(1);
    m_buttons->addStretch(1);

    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    setGeometry(view->viewport()->rect());
    refresh();
}

QPushButton *EmptyStateHint::addButton(const QString &text, std::function<void()> action)
{
    auto *button = new QPushButton(text, this);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    m_buttons->insertWidget(m_buttons->count() - 1, button);
    return button;
}

void EmptyStateHint::follow(QAbstractItemModel *model)
{
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelReset, this, &EmptyStateHint::refresh);
    connect(model, &QAbstractItemModel::rowsInserted, this, &EmptyStateHint::refresh);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &EmptyStateHint::refresh);
    connect(model, &QAbstractItemModel::layoutChanged, this, &EmptyStateHint::refresh);
}

void EmptyStateHint::refresh()
{
    // A model set on the view after the hint was made is followed from here on.
    follow(m_view->model());
    const bool empty = !m_model || m_model->rowCount() == 0;
    setVisible(empty);
    if (empty)
        raise();
}

bool EmptyStateHint::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by address alone: events still arrive while the view is being destroyed.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        setGeometry(m_viewport->rect());
    else if (watched == m_view && event->type() == QEvent::Show)
        refresh();
    return QWidget::eventFilter(watched, event);
}

} // namespace Harbek::ConfigFrm
