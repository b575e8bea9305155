// The controls the frame's bars carry beyond plain buttons and texts:
//
// CFunctionBar       the function bar's content: eight captions (items 1312
//                    to 1319) in two rows of four, each in a sunken cell;
//                    pressing a caption gives the keyboard focus back to the view.
// CSpinControl       the left/right arrows of the shape, image, sound and
//                    resource tool bars: the left half stores the editor's
//                    "previous" code in gDialogueResult, the right half its
//                    "next" code; disabled while the shell is blocked.
// CColourSwatch      the image tool bar's left and right colours, read from
//                    two bytes of the image editor's data block; the left
//                    square lies on top; index 0 is a black square crossed
//                    in white; a press on a square stores its pick code.
// CUndoButton        the editor tool bar's large Undo button: pressed inside
//                    and released inside stores the undo code; dragging out
//                    and releasing outside stores nothing; greyed while the
//                    shell is blocked.
//
// Every control takes the shell's state at the idle update (IdleUpdate).
#pragma once

#include <QRect>
#include <QWidget>

#include <cstdint>

class QLabel;

// ---- function bar ---------------------------------------------------------------------------

class CFunctionBar : public QWidget {
    Q_OBJECT

public:
    explicit CFunctionBar(QWidget* parent);
    QLabel* Caption(int k) const { return captions_[k]; }
    // The rectangle of caption k for a bar of this client size.
    static QRect CaptionRect(int k, QSize client);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLabel* captions_[8] = {};
};

// ---- spin tool bars ---------------------------------------------------------------------------

struct T_SPINCODES {
    int32_t barId;
    uint32_t previousCommand, nextCommand;  // the halves' help commands
    int32_t previousCode, nextCode;         // what PreviousItem / NextItem store
};
// The spin codes of a tool bar (165, 168, 167, 429); null for another.
const T_SPINCODES* FindSpinCodes(int32_t barId);

class CSpinControl : public QWidget {
    Q_OBJECT

public:
    CSpinControl(const T_SPINCODES& codes, QWidget* parent);
    void NextItem();
    void PreviousItem();
    // The help id at a point of the control: 0x10000 + the half's command.
    uint32_t HelpIdAt(QPoint p) const;
    void IdleUpdate();
    QSize sizeHint() const override { return {36, 20}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    T_SPINCODES codes_;
};

// ---- colour swatch ----------------------------------------------------------------------------

class CColourSwatch : public QWidget {
    Q_OBJECT

public:
    explicit CColourSwatch(QWidget* parent);
    // Places the swatch over `rect` of its parent and computes its squares.
    void Create(const QRect& rect);
    void SetColourSources(const uint8_t* left, const uint8_t* right);
    QRect LeftRect() const { return left_; }
    QRect RightRect() const { return right_; }
    // Repaints when a colour or index differs from the last drawn ones; true then.
    bool IdleUpdate();
    uint32_t HelpIdAt(QPoint p) const;
    QSize sizeHint() const override { return {44, 22}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Seen {
        int index = -1;
        uint32_t rgb = 0;
    };
    Seen Read(const uint8_t* source) const;
    void PlaceSquares();
    const uint8_t* leftSource_ = nullptr;
    const uint8_t* rightSource_ = nullptr;
    QRect left_, right_;
    Seen drawnLeft_, drawnRight_;
};

// ---- editor tool bar's Undo button ---------------------------------------------------------------

class CUndoButton : public QWidget {
    Q_OBJECT

public:
    enum : int32_t { Up = 0, PressedInside = 1, PressedOutside = 2, Disabled = 4 };
    explicit CUndoButton(QWidget* parent);
    int32_t State() const { return state_; }
    void IdleUpdate();
    QSize sizeHint() const override { return {56, 24}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int32_t state_ = Up;
};
