#pragma once

#include <QWidget>

// The page's list and commands come with the page's own work; until then it is the tab's
// place holder, loading nothing but saying so in the log.
class UserControl_Article final : public QWidget
{
    Q_OBJECT
public:
    explicit UserControl_Article(QWidget *parent = nullptr);

    // Refills the page's filters and reloads its list from the database.
    void GetRun();
};
