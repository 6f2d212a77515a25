#pragma once
// The settings chooser: one button for the account dialog, one for the server dialog; below
// them, the automatic mail check (on or off, and every how many minutes), saved at once.
#include "AppContext.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

class SetForm : public QWidget {
    Q_OBJECT
public:
    explicit SetForm(AppContext& context, QWidget* parent = nullptr);

    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void AutoCheck_Click();
    void MinutesSpin_Change();

    // Designed client size of the window, in twips.
    static constexpr int kDesignedWidth = 3795;
    static constexpr int kDesignedHeight = 2115;

    QPushButton* Command1;
    QPushButton* Command2;
    QCheckBox* AutoCheck;   // "新着メールを自動で確認する"
    QSpinBox* MinutesSpin;  // 1 ... 120
    QLabel* MinutesLabel;   // "分ごと"

private:
    void applyAutoCheck();

    AppContext& m_ctx;
    // A failed save is told once a window opening, not at every step of the spin box.
    bool m_saveFailureShown = false;
};
