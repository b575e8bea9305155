// The bases of the shell's dialogs, sheets and pages as Qt classes. Each
// class that declares Q_OBJECT has a run-time class name of its own; one that
// does not reports its base's name, so placement (shell/core/dialog_bases.h)
// is kept per declared class.
//
//   CPermanentDialog                 QDialog           reopens at its class's last rectangle
//   CDialogWithHelp                  CPermanentDialog  question-mark button and F1 help
//   CPersistentDialog                CDialogWithHelp   opens at the requested position first
//   CPermanentPropertySheet          QDialog + tabs    reopens at its class's last rectangle
//   CPropertySheetWithQuestionMark   the sheet above   question-mark button and F1 help
//   CPropertyPageWithHelp            QWidget           help hit test
//
// Controls carry their control id in their objectName ("ctl<id>"; "ctl-1"
// for a control without an id); the help id of a control is 0x50000 + the id
// of the first control with an id from that one on through its later siblings.
#pragma once

#include <QDialog>
#include <QWidget>

#include <string>

#include "shell/core/dialog_bases.h"

class QTabWidget;

// The control id in a widget's objectName, or -1.
int32_t ControlIdOf(const QWidget* widget);
// The help id of a control window (FindDialogItemHelpId over its sibling chain).
uint32_t FindDialogItemHelpId(const QWidget* control);
// The help id of the child of `window` at `point` (client coordinates); 0 for none.
uint32_t HelpHitTest(const QWidget* window, QPoint point);

class CPermanentDialog : public QDialog {
    Q_OBJECT
public:
    CPermanentDialog(int32_t templateId, QWidget* parent);
    int32_t TemplateId() const { return templateId_; }
    // The class name placement is kept under.
    virtual std::string RuntimeClassName() const { return metaObject()->className(); }
    virtual T_DIALOGBASE Base() const { return T_DIALOGBASE::PermanentDialog; }
    // The window's rectangle in screen coordinates: its own area, the
    // window manager's frame left out (the place a reopened window takes).
    T_RECT32 WindowRect() const;
    void MoveToRect(const T_RECT32& rect);

protected:
    // Runs when the window first shows: moves it to its class's saved
    // rectangle (and, for a persistent dialog, first to the requested position).
    virtual void OnInitDialog();
    // Called after the window was moved to the saved rectangle.
    virtual void OnRestorePlacement(const T_RECT32& saved);
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    void accept() override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Records the window's rectangle under its class (once per window).
    void RecordOnDestroy();

private:
    bool HasHelp() const;
    int32_t templateId_;
    bool initialised_ = false;
    bool recorded_ = false;
};

class CDialogWithHelp : public CPermanentDialog {
    Q_OBJECT
public:
    CDialogWithHelp(int32_t templateId, QWidget* parent);
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
};

class CPersistentDialog : public CDialogWithHelp {
    Q_OBJECT
public:
    CPersistentDialog(int32_t templateId, QWidget* parent);
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    // Keeps the window's top-left corner as the requested position.
    void RememberPosition();
};

class CPermanentPropertySheet : public QDialog {
    Q_OBJECT
public:
    CPermanentPropertySheet(const QString& caption, QWidget* parent, int firstPage = 0);
    virtual std::string RuntimeClassName() const { return metaObject()->className(); }
    virtual T_DIALOGBASE Base() const { return T_DIALOGBASE::PermanentPropertySheet; }
    void AddPage(QWidget* page, const QString& caption);
    QTabWidget* Tabs() const { return tabs_; }
    T_RECT32 WindowRect() const;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QTabWidget* tabs_;
    int firstPage_;
    bool created_ = false;
    bool recorded_ = false;
};

class CPropertySheetWithQuestionMark : public CPermanentPropertySheet {
    Q_OBJECT
public:
    CPropertySheetWithQuestionMark(const QString& caption, QWidget* parent, int firstPage = 0);
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PropertySheetWithQuestionMark; }
};

class CPropertyPageWithHelp : public QWidget {
    Q_OBJECT
public:
    CPropertyPageWithHelp();
    CPropertyPageWithHelp(int32_t templateId, const QString& caption);
    int32_t TemplateId() const { return templateId_; }
    const QString& Caption() const { return caption_; }

protected:
    bool event(QEvent* e) override;

private:
    int32_t templateId_ = 0;
    QString caption_;
};
