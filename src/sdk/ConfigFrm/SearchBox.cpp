#include "sdk/ConfigFrm/SearchBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace Harbek::ConfigFrm {

namespace {
constexpr int PauseMs = 250;
}

SearchBox::SearchBox(const QString &placeholder, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_busy(new QLabel(QStringLiteral("正在搜索…"), this))
    , m_pause(new QTimer(this))
{
    setObjectName(QStringLiteral("searchBox"));
    m_edit->setObjectName(QStringLiteral("textBox_Search"));
    m_edit->setPlaceholderText(placeholder);
    m_edit->setClearButtonEnabled(true);
    m_edit->setMinimumWidth(m_edit->fontMetrics().averageCharWidth() * 8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_busy->setObjectName(QStringLiteral("label_Busy"));
    m_busy->setVisible(false);
    m_pause->setSingleShot(true);
    m_pause->setInterval(PauseMs);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_edit);
    layout->addWidget(m_busy);
    connect(m_edit, &QLineEdit::textEdited, m_pause, qOverload<>(&QTimer::start));
    connect(m_pause, &QTimer::timeout, this, [this] { emit searchChanged(m_edit->text()); });
    // The clear button empties the field without a keystroke.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty() && !m_pause->isActive())
            m_pause->start();
    });
}

QSize SearchBox::sizeHint() const
{
    return { m_edit->fontMetrics().averageCharWidth() * 9, QWidget::sizeHint().height() };
}

QString SearchBox::text() const
{
    return m_edit->text();
}

void SearchBox::setText(const QString &text)
{
    m_edit->setText(text);
    m_pause->stop();
    emit searchChanged(text);
}

void SearchBox::setBusy(bool busy)
{
    m_busy->setVisible(busy);
}

bool SearchBox::isBusy() const
{
    return !m_busy->isHidden();
}

} // namespace Harbek::ConfigFrm
