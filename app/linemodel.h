// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The text of a one-line field without the widget: bytes (one per character, ISO 8859-1), the
// cursor and the selection, word moves, the editing commands and the undo history. The widget
// turns keys, clicks, drops and input methods into these calls and paints what the model
// holds; it learns of every change from the model's signals, whoever made it.
#pragma once

#include <QByteArray>
#include <QObject>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ortix {

// How edits become undo steps:
// - Every edit has a kind: typing (keys, input-method commits and drops), erasing backwards
//   (Backspace), erasing forwards (Delete), or another edit (paste, cut, the erasing of a word
//   or of the selection through the menu, an insert by the program).
// - Typing, erasing backwards and erasing forwards join the last step when it is of the same
//   kind and still open. A step closes when the cursor or the selection moves by anything but
//   the step's own edits (even if it comes back to the same place), at an undo, and when an
//   edit of another kind is made; a redo leaves the step it brings back open. So a word typed
//   in one go is undone at once, a run of Backspaces is given back at once, Backspace after
//   typing is a step of its own, and characters typed after a drop go with the dropped text.
// - An edit that erases the selection first is one step with it: typing over a selection, or
//   Backspace on a selection followed by more Backspaces.
// - Every other edit is a step of its own and closes it at once.
// - An edit that changes nothing makes no step and closes nothing.
// - Undo gives back the text, the cursor and the selection as they were before the step; redo
//   as they were after it. A new step drops the steps that were undone.
//
// The history is bounded in bytes. A step holds the bytes that are not in the text: those it
// removed while it is done, those it inserted while it is undone; bytes still in the text are
// only counted. The history keeps at most the floor (64 MiB) plus the size of the largest
// line it can bring back, so that selecting a whole line, typing over it and undoing always
// works; and, once it is past its floor plus the line's size, at most half of what it holds plus
// what the memory budget still allows, so that it never takes the last of the machine's memory.
// Past either bound the oldest steps go first, then the furthest redo steps.
class LineModel : public QObject {
    Q_OBJECT

public:
    enum class EditKind { Typing, EraseBackward, EraseForward, Other };

    explicit LineModel(QObject* parent = nullptr);
    ~LineModel() override;

    const QByteArray& text() const { return m_text; }
    qsizetype size() const { return m_text.size(); }
    // The cursor is the moving end of the selection, the anchor the end that stays.
    qsizetype cursor() const { return m_cursor; }
    qsizetype anchor() const { return m_anchor; }
    bool hasSelection() const { return m_cursor != m_anchor; }
    qsizetype selectionStart() const { return std::min(m_cursor, m_anchor); }
    qsizetype selectionEnd() const { return std::max(m_cursor, m_anchor); }
    QByteArray selectedBytes() const;
    // Counts every change of the bytes; equal counts mean an equal text.
    quint64 revision() const { return m_revision; }

    // The new text, with room at both ends for edits; the cursor goes to its end and the
    // history is emptied.
    void setText(QByteArrayView text);

    // Positions are clamped to the text. `extend` keeps the anchor where it is.
    void moveCursor(qsizetype position, bool extend = false);
    void setSelection(qsizetype anchor, qsizetype cursor);
    void selectAll() { setSelection(0, size()); }
    void deselect() { moveCursor(m_cursor); }

    // Each returns whether the text changed. Insert replaces the selection.
    bool insert(QByteArrayView bytes, EditKind kind = EditKind::Other);
    // Typed bytes at `position`, as a drop from elsewhere puts them: the cursor goes there
    // first, even without bytes.
    bool insertAt(qsizetype position, QByteArrayView bytes);
    // The selection moved to `position` of the text as it stands, as one step of typing; the
    // moved bytes end up selected no more, the cursor after them. Nothing happens without a
    // selection or with `position` inside it.
    bool moveSelection(qsizetype position);
    bool backspace();
    bool deleteForward();
    bool removeSelection(EditKind kind = EditKind::Other);
    // Ctrl+Backspace and Ctrl+Delete: the selection if there is one, otherwise to the start of
    // the word before the cursor or to the start of the next one.
    bool eraseWordBackward();
    bool eraseWordForward();
    // The selection if there is one, otherwise from the cursor to the end of the line.
    bool eraseToEndOfLine();
    // The whole line, as a step that selected it all first.
    bool eraseLine();

    // What an input method does in one event: the text at [cursor + replaceFrom, + replaceLength)
    // is selected when either is not 0; then the commit (when the method commits) replaces the
    // selection, or an empty one erases the replaced text; a method still composing erases the
    // selection; last, `selection` (anchor, cursor) is set when given. All typing.
    struct InputMethodEdit {
        qsizetype replaceFrom = 0, replaceLength = 0;
        std::optional<QByteArray> commit;
        bool composing = false;
        std::optional<std::pair<qsizetype, qsizetype>> selection;
    };
    bool inputMethodEdit(const InputMethodEdit& edit);

    bool isUndoAvailable() const { return m_done > 0; }
    bool isRedoAvailable() const { return m_done < m_steps.size(); }
    bool undo();
    bool redo();
    // Closes the open step: the next edit begins a new one.
    void closeStep() { m_open = false; }

    // Word moves: past the word or the run of punctuation at `position` and the blanks after
    // it; back over blanks and then the word or run of punctuation before `position`.
    qsizetype nextWordPosition(qsizetype position) const;
    qsizetype previousWordPosition(qsizetype position) const;
    // The word (or run of punctuation or blanks) around `position`, as a double click selects
    // it: [first, second).
    std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const;

    // Bytes the history holds, its steps' bookkeeping included.
    qint64 historyBytes() const { return m_held; }
    // The bytes every history of the program holds.
    static qint64 allHistoryBytes();
    // Runs of one kind of byte (word, punctuation, blanks) at least this long are indexed, so
    // that a word move over them costs no scan; 64 KiB unless set.
    void setLongRun(qsizetype bytes);

    // The history's floor, 64 MiB unless set.
    void setHistoryFloor(qint64 bytes) { m_floor = bytes; }
    // What the process may still allocate; the platform's memory budget unless set.
    void setMemoryBudget(std::function<qint64()> budget) { m_budget = std::move(budget); }

Q_SIGNALS:
    // Once at the end of every call that changed them, in this order: the text, the cursor,
    // the selection (its ends, or whether there is one).
    void textChanged();
    void cursorPositionChanged(qsizetype old, qsizetype now);
    void selectionChanged();

    // The bytes' own changes, as they happen within a call. Every change of the bytes is told
    // by exactly one of bytesInserted, bytesRemoved and textReplaced, with the revision it
    // leaves; each raises the revision by one.
    // Just before the bytes change, so that whoever shares them can let go and the edit
    // changes them in place.
    void aboutToEdit();
    void bytesInserted(qsizetype at, qsizetype count, quint64 revision);
    // Before and after `count` bytes at `at` are removed.
    void aboutToRemoveBytes(qsizetype at, qsizetype count);
    void bytesRemoved(qsizetype at, qsizetype count, quint64 revision);
    // A whole new text; `old` is the text it replaced.
    void textReplaced(const QByteArray& old, quint64 revision);

private:
    struct Caret {
        qsizetype cursor = 0, anchor = 0;
        bool operator==(const Caret&) const = default;
    };
    // A run of bytes a step inserted or removed at `at`. `held` has them while they are out
    // of the text.
    // A run of bytes of one kind, [start, end).
    struct Run {
        qsizetype start, end;
        quint8 kind;
    };
    using Runs = std::vector<Run>;
    struct Edit {
        bool insertion = false;
        qsizetype at = 0;
        qsizetype length = 0;
        QByteArray held;
        std::optional<Runs> heldRuns;  // the index of a whole line held
    };
    struct Step {
        EditKind kind = EditKind::Other;
        std::vector<Edit> edits;
        Caret before, after;
        qsizetype sizeBefore = 0, sizeAfter = 0;
        qint64 held = 0;  // bytes counted against the history
    };

    // Held around every public call that changes anything: the outermost one tells what
    // changed when it ends.
    class Change {
    public:
        explicit Change(LineModel& model);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        LineModel& m_model;
        Caret m_was;
    };

    Caret caret() const { return {m_cursor, m_anchor}; }
    void setCaret(Caret c);
    // Records and makes one edit in the current step.
    void record(Step& step, bool insertion, qsizetype at, QByteArrayView bytes, qsizetype n);
    Step& stepFor(EditKind kind);
    void finishStep(Step& step);

    // The byte operations under every edit.
    void putBytes(qsizetype at, QByteArray&& bytes, std::optional<Runs>&& runs);
    void putBytes(qsizetype at, QByteArrayView bytes);
    QByteArray takeBytes(qsizetype at, qsizetype n, std::optional<Runs>* runs);
    void eraseBytes(qsizetype at, qsizetype n);

    // The index of long runs: every maximal run of one kind of byte at least m_longRun long,
    // in order, and no other.
    void rebuildRuns();
    void runsInserted(qsizetype at, qsizetype n);
    void runsRemoved(qsizetype at, qsizetype n);
    // Finds the long runs in [lo, hi), where `known` are stretches of one kind.
    void deriveRuns(qsizetype lo, qsizetype hi, Runs known);
    // The first position from `p` on whose byte is not of `kind`; the last position up to
    // `p` such that the bytes from it to `p` are all of `kind`.
    qsizetype kindEnd(qsizetype p, quint8 kind) const;
    qsizetype kindStart(qsizetype p, quint8 kind) const;

    void applyEdit(Edit& e);
    void revertEdit(Edit& e);
    static qint64 heldBytes(const Step& s);
    void recount(Step& s);
    void dropFront();
    void dropBack();
    void trim();

    QByteArray m_text;
    Runs m_runs;
    qsizetype m_longRun = 64 * 1024;
    qsizetype m_cursor = 0, m_anchor = 0;
    quint64 m_revision = 0;
    int m_changeDepth = 0;
    bool m_textChanged = false;  // within the outermost Change

    std::deque<Step> m_steps;
    std::size_t m_done = 0;  // steps applied; the rest were undone
    bool m_open = false;     // the last done step may take more edits of its kind
    qint64 m_held = 0;
    qint64 m_heldAtBudget = 0;  // what the history held when the budget was last asked
    qint64 m_floor = 64LL * 1024 * 1024;
    std::function<qint64()> m_budget;
};

}  // namespace ortix
