#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractItemModel;
class QAbstractItemView;
class QLabel;
class QPushButton;
class QHBoxLayout;

namespace Harbek::ConfigFrm {

// A hint over an empty list: what the list holds and the first step, with buttons that take
// it. It lies over the view's viewport and shows while the view's model has no rows; the
// view and its model stay as they are (any model, set before or after the hint).
class EmptyStateHint final : public QWidget
{
    Q_OBJECT
public:
    EmptyStateHint(QAbstractItemView *view, const QString &text);

    // A button under the text that runs `action`.
    QPushButton *addButton(const QString &text, std::function<void()> action);
    // Shown exactly when the view's model holds no rows.
    void refresh();

    QLabel *label = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QAbstractItemModel *model);

    QAbstractItemView *m_view;
    QWidget *m_viewport; // the hint's parent
    QPointer<QAbstractItemModel> m_model;
    QHBoxLayout *m_buttons = nullptr;
};

} // namespace Harbek::ConfigFrm
