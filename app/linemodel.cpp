// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/linemodel.h"

#include "platform/memorybudget.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace ortix {

namespace {

// What a byte is to a word move: blank, punctuation that makes words of its own, or part of a
// word.
enum class ByteClass : quint8 { Word, Punctuation, Blank };

// Each byte's class for word moves, indexed by the byte as unsigned. Bytes start as Word, the
// value-initialised first enumerator. Those Qt counts as space become Blank, and only the listed
// ASCII marks become Punctuation. So '_' and every byte above 127 that is not a space stay Word,
// and "a_b" is one word.
const std::array<ByteClass, 256> kClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (int c = 0; c < 256; ++c)
        if (QChar::isSpace(char16_t(c))) classes[std::size_t(c)] = ByteClass::Blank;
    for (const char* p = "!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~"; *p; ++p)
        classes[quint8(*p)] = ByteClass::Punctuation;
    return classes;
}();

// The quint8 cast keeps bytes above 127 from indexing with a negative char; 0xE9 reads entry 233.
ByteClass classOf(char c) {
    return kClasses[quint8(c)];
}

// Room left at each end of a line set whole, so that typing at either end does not move it.
qsizetype roomFor(qsizetype size) {
    // Example: a 1 MiB line gets 4096 bytes of room at each end, a 10-byte line the floor of 64,
    // and a 1 GiB line is held to 1 MiB.
    return std::clamp<qsizetype>(size / 256, 64, 1024 * 1024);
}

// Bookkeeping of a step and of an edit, counted with their bytes.
constexpr qint64 kStepCost = qint64(sizeof(void*)) * 16;
// An edit's overhead in the count, on top of the bytes it holds; on a 64-bit build a step costs
// 128 and an edit 48.
constexpr qint64 kEditCost = qint64(sizeof(void*)) * 6;

// The sum of m_held over all live models; each model adds and removes only its own share, so the
// sum returns to 0 once all are gone.
qint64 g_allHistories = 0;

// The history asks the memory budget again when it has grown by this much.
constexpr qint64 kBudgetStep = 1024 * 1024;

}  // namespace

LineModel::LineModel(QObject* parent) : QObject(parent) {}

// Takes this model's share out of the shared sum, so allHistoryBytes counts only live histories.
LineModel::~LineModel() {
    g_allHistories -= m_held;
}

qint64 LineModel::allHistoryBytes() {
    return g_allHistories;
}

// A copy of [selectionStart, selectionEnd), empty without a selection.
QByteArray LineModel::selectedBytes() const {
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

// Change guards nest: only the outermost one clears m_textChanged and, on leaving, reports. The
// caret at entry is what the report compares against.
LineModel::Change::Change(LineModel& model) : m_model(model), m_was(model.caret()) {
    if (m_model.m_changeDepth++ == 0) m_model.m_textChanged = false;
}

LineModel::Change::~Change() {
    // Inner guards return here, so a compound edit such as eraseLine reports once, at the end.
    if (--m_model.m_changeDepth > 0) return;
    const Caret now = m_model.caret();
    const bool hadSelection = m_was.cursor != m_was.anchor;
    // The selection counts as changed only if there was one before or after and its ordered bounds
    // differ. Example: cursor and anchor both move from 5 to 7, so there is no selection either
    // side and only cursorPositionChanged(5, 7) is sent.
    const bool selectionMoved = (hadSelection || m_model.hasSelection()) &&
                                (std::min(m_was.cursor, m_was.anchor) != m_model.selectionStart() ||
                                 std::max(m_was.cursor, m_was.anchor) != m_model.selectionEnd());
    // The signals go in a fixed order: text, then cursor, then selection.
    if (std::exchange(m_model.m_textChanged, false)) Q_EMIT m_model.textChanged();
    if (now.cursor != m_was.cursor) Q_EMIT m_model.cursorPositionChanged(m_was.cursor, now.cursor);
    if (selectionMoved) Q_EMIT m_model.selectionChanged();
}

void LineModel::setText(QByteArrayView text) {
    const Change change(*this);
    Q_EMIT aboutToEdit();
    const qsizetype room = roomFor(text.size());
    // The buffer gets room at both ends, and the text is copied in after the front room.
    QByteArray bytes(text.size() + 2 * room, Qt::Uninitialized);
    if (!text.isEmpty()) std::memcpy(bytes.data() + room, text.data(), std::size_t(text.size()));
    // The first bytes go from the front: the room stays there for bytes typed at the start.
    bytes.remove(0, room);
    // Truncating keeps the back room as spare capacity, so appending at the end does not
    // reallocate.
    bytes.truncate(text.size());
    // The old text stays alive until textReplaced has handed it to listeners.
    const QByteArray old = std::exchange(m_text, std::move(bytes));
    rebuildRuns();
    ++m_revision;
    m_textChanged = true;
    // A new text drops the whole history and takes its bytes out of the shared sum.
    g_allHistories -= m_held;
    m_held = 0;
    m_heldAtBudget = 0;
    m_steps.clear();
    m_done = 0;
    m_open = false;
    m_cursor = m_anchor = m_text.size();
    Q_EMIT textReplaced(old, m_revision);
}

// Both ends are clamped to the text. A caret that does not change leaves the open step open. A
// real move closes it, so typing after a move starts a new undo step.
void LineModel::setCaret(Caret c) {
    c.cursor = std::clamp<qsizetype>(c.cursor, 0, size());
    c.anchor = std::clamp<qsizetype>(c.anchor, 0, size());
    if (c == caret()) return;
    m_cursor = c.cursor;
    m_anchor = c.anchor;
    m_open = false;
}

// Without extend the anchor follows, and any selection collapses.
void LineModel::moveCursor(qsizetype position, bool extend) {
    const Change change(*this);
    position = std::clamp<qsizetype>(position, 0, size());
    setCaret({position, extend ? m_anchor : position});
}

// Anchor first, cursor second. The cursor may lie before the anchor.
void LineModel::setSelection(qsizetype anchor, qsizetype cursor) {
    const Change change(*this);
    setCaret({cursor, anchor});
}

// ---- edits ----

LineModel::Step& LineModel::stepFor(EditKind kind) {
    // The undone steps go.
    while (m_steps.size() > m_done) dropBack();
    // Once the undone steps are gone, back() is the last done step. An open step of the same kind
    // takes the edit, so a word typed letter by letter undoes as one step. Other never merges.
    if (m_open && kind != EditKind::Other && m_done > 0 && m_steps.back().kind == kind)
        return m_steps.back();
    // A new step records the caret and size to restore on undo. Its fixed cost is counted at once
    // in both totals.
    Step step;
    step.kind = kind;
    step.before = caret();
    step.sizeBefore = size();
    step.held = kStepCost;
    m_held += step.held;
    g_allHistories += step.held;
    m_steps.push_back(std::move(step));
    m_done = m_steps.size();
    return m_steps.back();
}

// Applies one insertion or removal to the text and records it in the step. Consecutive edits of
// the same direction are merged into one Edit where they touch.
void LineModel::record(Step& step, bool insertion, qsizetype at, QByteArrayView bytes,
                       qsizetype n) {
    Edit* last = step.edits.empty() ? nullptr : &step.edits.back();
    if (insertion) {
        // Example: "a" typed at 3 makes an edit at 3 of length 1. "b" typed at 4 then grows it to
        // length 2.
        putBytes(at, bytes);
        // Typed characters one after another extend one run.
        if (last && last->insertion && last->at + last->length == at)
            last->length += n;
        else
            step.edits.push_back({true, at, n, {}, {}});
    } else if (last && !last->insertion && at + n == last->at && n < 4096) {
        // Backspace after Backspace: the byte goes in front of the run.
        last->held.prepend(QByteArrayView(m_text.constData() + at, n));
        eraseBytes(at, n);
        last->at = at;
        last->length += n;
    } else if (last && !last->insertion && at == last->at && n < 4096) {
        // Delete after Delete: the byte goes after the run.
        last->held.append(QByteArrayView(m_text.constData() + at, n));
        eraseBytes(at, n);
        last->length += n;
    } else {
        // Any other removal becomes an edit of its own. takeBytes also hands over the run index
        // when the whole line goes.
        Edit e{false, at, n, {}, {}};
        e.held = takeBytes(at, n, &e.heldRuns);
        step.edits.push_back(std::move(e));
    }
}

// An open step lets the next edit of the same kind join it. recount adds the bytes the step now
// holds before trim weighs the history.
void LineModel::finishStep(Step& step) {
    step.after = caret();
    step.sizeAfter = size();
    m_open = step.kind != EditKind::Other;
    recount(step);
    trim();
}

// Without a selection this returns false and makes no step. Otherwise the selection becomes one
// removal edit and the caret collapses to its start.
bool LineModel::removeSelection(EditKind kind) {
    if (!hasSelection()) return false;
    const Change change(*this);
    const qsizetype start = selectionStart(), n = selectionEnd() - start;
    Step& step = stepFor(kind);
    record(step, false, start, {}, n);
    m_cursor = m_anchor = start;
    finishStep(step);
    return true;
}

bool LineModel::insert(QByteArrayView bytes, EditKind kind) {
    // An empty insertion only removes the selection, if any.
    if (bytes.isEmpty()) return removeSelection(kind);
    const Change change(*this);
    Step& step = stepFor(kind);
    // The replaced selection and the new bytes share one step, so a single undo restores both.
    if (hasSelection()) {
        const qsizetype start = selectionStart(), n = selectionEnd() - start;
        record(step, false, start, {}, n);
        m_cursor = m_anchor = start;
    }
    const qsizetype at = m_cursor;
    record(step, true, at, bytes, bytes.size());
    m_cursor = m_anchor = at + bytes.size();
    finishStep(step);
    return true;
}

bool LineModel::backspace() {
    if (hasSelection()) return removeSelection(EditKind::EraseBackward);
    // At the start there is nothing to erase: no step is made and the result is false.
    if (m_cursor == 0) return false;
    const qsizetype at = m_cursor - 1;
    const Change change(*this);
    Step& step = stepFor(EditKind::EraseBackward);
    record(step, false, at, {}, 1);
    m_cursor = m_anchor = at;
    finishStep(step);
    return true;
}

bool LineModel::deleteForward() {
    if (hasSelection()) return removeSelection(EditKind::EraseForward);
    if (m_cursor == size()) return false;
    const Change change(*this);
    Step& step = stepFor(EditKind::EraseForward);
    record(step, false, m_cursor, {}, 1);
    m_anchor = m_cursor;
    finishStep(step);
    return true;
}

// The nested guard makes the move and the insertion report as one change. With empty bytes the
// cursor still moves, but the result is false.
bool LineModel::insertAt(qsizetype position, QByteArrayView bytes) {
    const Change change(*this);
    moveCursor(position);
    return !bytes.isEmpty() && insert(bytes, EditKind::Typing);
}

bool LineModel::moveSelection(qsizetype position) {
    const qsizetype start = selectionStart(), n = selectionEnd() - start;
    // A drop inside the selection or on either edge does nothing.
    if (n == 0 || (position >= start && position <= start + n)) return false;
    const Change change(*this);
    // One step takes the bytes out and puts them back, so no undo sees the text without them.
    const QByteArray bytes = selectedBytes();
    Step& step = stepFor(EditKind::Typing);
    record(step, false, start, {}, n);
    // Example: selection [2,5), n = 3, dropped at 8. After the removal the place is 5, the bytes
    // land at [5,8), and the cursor ends at 8. Dropped at 1, they land at [1,4).
    const qsizetype at =
        std::clamp<qsizetype>(position > start ? position - n : position, 0, size());
    record(step, true, at, bytes, n);
    m_cursor = m_anchor = at + n;
    finishStep(step);
    return true;
}

bool LineModel::eraseToEndOfLine() {
    const Change change(*this);
    // With a selection only the selection is erased, not the rest of the line.
    if (!hasSelection()) moveCursor(size(), true);
    return removeSelection();
}

bool LineModel::eraseLine() {
    const Change change(*this);
    selectAll();
    return removeSelection();
}

// Applies, in order: a replace range relative to the cursor, the committed text over it, and then
// removal of a selection left while composing. Last comes an absolute (anchor, cursor) selection.
// Everything reports as one change.
bool LineModel::inputMethodEdit(const InputMethodEdit& edit) {
    const Change change(*this);
    const quint64 was = m_revision;
    if (edit.replaceLength > 0 || edit.replaceFrom != 0) {
        const qsizetype start = m_cursor + edit.replaceFrom;
        setSelection(start, start + edit.replaceLength);
    }
    if (edit.commit) {
        if (!edit.commit->isEmpty()) insert(*edit.commit, EditKind::Typing);
    } else if (edit.replaceLength > 0) {
        removeSelection(EditKind::Typing);
    }
    if (edit.composing && hasSelection()) removeSelection(EditKind::Typing);
    if (edit.selection) setSelection(edit.selection->first, edit.selection->second);
    // True only when the revision moved, that is, when the bytes changed; caret moves alone give
    // false.
    return m_revision != was;
}

bool LineModel::eraseWordBackward() {
    const Change change(*this);
    // With a selection only the selection goes; otherwise it runs from the previous word position
    // to the cursor.
    if (!hasSelection()) moveCursor(previousWordPosition(m_cursor), true);
    return removeSelection();
}

bool LineModel::eraseWordForward() {
    const Change change(*this);
    if (!hasSelection()) moveCursor(nextWordPosition(m_cursor), true);
    return removeSelection();
}

// ---- undo and redo ----

bool LineModel::undo() {
    if (!isUndoAvailable()) return false;
    const Change change(*this);
    Step& step = m_steps[m_done - 1];
    for (auto e = step.edits.rbegin(); e != step.edits.rend(); ++e) revertEdit(*e);
    --m_done;
    m_cursor = step.before.cursor;
    m_anchor = step.before.anchor;
    // After an undo the step is closed, so new typing does not merge into it.
    m_open = false;
    recount(step);
    trim();
    return true;
}

bool LineModel::redo() {
    if (!isRedoAvailable()) return false;
    const Change change(*this);
    Step& step = m_steps[m_done];
    // Redo applies the edits first to last, then restores the caret the step ended with.
    for (Edit& e : step.edits) applyEdit(e);
    ++m_done;
    m_cursor = step.after.cursor;
    m_anchor = step.after.anchor;
    // Typing goes on in the step brought back.
    m_open = step.kind != EditKind::Other;
    recount(step);
    trim();
    return true;
}

// An Edit holds bytes only while they are out of the text: an insertion while undone, a removal
// while done. Applying and reverting swap the bytes between the Edit and the text.
void LineModel::applyEdit(Edit& e) {
    if (e.insertion) {
        putBytes(e.at, std::move(e.held), std::move(e.heldRuns));
        e.held = QByteArray();
        e.heldRuns.reset();
    } else {
        e.held = takeBytes(e.at, e.length, &e.heldRuns);
    }
}

void LineModel::revertEdit(Edit& e) {
    if (e.insertion) {
        e.held = takeBytes(e.at, e.length, &e.heldRuns);
    } else {
        putBytes(e.at, std::move(e.held), std::move(e.heldRuns));
        e.held = QByteArray();
        e.heldRuns.reset();
    }
}

// ---- the history's bytes ----

qint64 LineModel::heldBytes(const Step& s) {
    qint64 bytes = kStepCost;
    for (const Edit& e : s.edits) bytes += kEditCost + e.held.size();
    return bytes;
}

// The step's held bytes change on every undo and redo, so both totals move by the difference.
void LineModel::recount(Step& s) {
    const qint64 now = heldBytes(s);
    m_held += now - s.held;
    g_allHistories += now - s.held;
    s.held = now;
}

// The front steps are always done ones, so m_done falls with each. Callers call this only while
// m_done > 0.
void LineModel::dropFront() {
    m_held -= m_steps.front().held;
    g_allHistories -= m_steps.front().held;
    m_steps.pop_front();
    --m_done;
}

// The back steps are undone ones whenever m_steps.size() > m_done.
void LineModel::dropBack() {
    m_held -= m_steps.back().held;
    g_allHistories -= m_steps.back().held;
    m_steps.pop_back();
}

// Trims the history to a limit. Oldest done steps go first, then undone steps from the back.
void LineModel::trim() {
    // Within its floor and the line's own size the history needs no further look, unless it
    // grew by a large step since the memory budget was last asked.
    const bool overFloor = m_held > m_floor + size();
    // The quick path takes m_heldAtBudget down when the history shrinks, so growth is measured
    // from the lowest point since the last check.
    if (!overFloor && m_held <= m_heldAtBudget + kBudgetStep) {
        m_heldAtBudget = std::min(m_heldAtBudget, m_held);
        return;
    }
    qint64 limit = std::numeric_limits<qint64>::max();
    if (overFloor) {
        qsizetype largest = size();
        // Over the floor, the limit is the floor plus the largest size the line has had in any
        // kept step.
        for (const Step& s : m_steps) largest = std::max({largest, s.sizeBefore, s.sizeAfter});
        limit = m_floor + largest;
    }
    const qint64 budget = std::max<qint64>(0, m_budget ? m_budget() : memoryBudget());
    // Example: with 300 MB held and a budget of 100 MB, the limit is (300 + 100) / 2 = 200 MB.
    limit = std::min(limit, (m_held + budget) / 2);
    while (m_held > limit && m_done > 0) {
        // The open step goes with the rest: the next edit begins a new one.
        if (m_done == 1) m_open = false;
        dropFront();
    }
    while (m_held > limit && m_steps.size() > m_done) dropBack();
    m_heldAtBudget = m_held;
}

// ---- bytes ----

void LineModel::putBytes(qsizetype at, QByteArray&& bytes, std::optional<Runs>&& runs) {
    // Into an empty text a held buffer is moved in whole, with the room setText gave it. Its run
    // index comes back too, if the history kept one. Such an insertion is always at 0.
    if (m_text.isEmpty() && bytes.size() > 0) {
        // A whole line coming back from the history: its buffer, room and all, with its index.
        Q_EMIT aboutToEdit();
        m_text = std::move(bytes);
        if (runs)
            m_runs = std::move(*runs);
        else
            rebuildRuns();
        ++m_revision;
        m_textChanged = true;
        Q_EMIT bytesInserted(0, m_text.size(), m_revision);
        return;
    }
    putBytes(at, QByteArrayView(bytes));
}

void LineModel::putBytes(qsizetype at, QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    if (n == 0) return;
    Q_EMIT aboutToEdit();
    // Three ways to insert: append at the end; in the first half, move the front bytes into the
    // room at the front; otherwise let QByteArray move the tail.
    if (at == m_text.size()) {
        m_text.append(bytes);
    } else if (at < m_text.size() / 2) {
        // Near the start the bytes before the place move, into the room at the front.
        // The bytes may lie in the text itself only when they come from outside the model,
        // which never happens: they are typed, pasted or held by the history.
        m_text.insert(0, n, '\0');
        char* d = m_text.data();
        std::memmove(d, d + n, std::size_t(at));
        std::memcpy(d + at, bytes.data(), std::size_t(n));
    } else {
        m_text.insert(at, bytes);
    }
    runsInserted(at, n);
    ++m_revision;
    m_textChanged = true;
    Q_EMIT bytesInserted(at, n, m_revision);
}

QByteArray LineModel::takeBytes(qsizetype at, qsizetype n, std::optional<Runs>* runs) {
    // The index slot is cleared first. It is filled only when the whole line is taken.
    runs->reset();
    if (n == 0) return {};
    if (at == 0 && n == m_text.size()) {
        // The whole line goes into the history as it is, without a copy, with its index.
        Q_EMIT aboutToRemoveBytes(0, n);
        Q_EMIT aboutToEdit();
        QByteArray all = std::move(m_text);
        m_text = QByteArray();
        *runs = std::move(m_runs);
        m_runs.clear();
        ++m_revision;
        m_textChanged = true;
        Q_EMIT bytesRemoved(0, n, m_revision);
        return all;
    }
    // A partial removal copies the bytes it takes.
    QByteArray taken(m_text.constData() + at, n);
    eraseBytes(at, n);
    return taken;
}

void LineModel::eraseBytes(qsizetype at, qsizetype n) {
    if (n == 0) return;
    // aboutToRemoveBytes comes before aboutToEdit, and both before any byte moves, so listeners
    // still see the bytes.
    Q_EMIT aboutToRemoveBytes(at, n);
    Q_EMIT aboutToEdit();
    if (at + n == m_text.size()) {
        m_text.truncate(at);
    } else if (at < m_text.size() - at - n) {
        // Fewer bytes before the place than after it: those before move.
        char* d = m_text.data();
        std::memmove(d + n, d, std::size_t(at));
        m_text.remove(0, n);
    } else {
        m_text.remove(at, n);
    }
    runsRemoved(at, n);
    ++m_revision;
    m_textChanged = true;
    Q_EMIT bytesRemoved(at, n, m_revision);
}

// ---- the index of long runs ----

void LineModel::setLongRun(qsizetype bytes) {
    // Only runs of at least m_longRun bytes of one class are indexed, and never shorter than 2. A
    // new length rebuilds the index over the whole line.
    m_longRun = std::max<qsizetype>(2, bytes);
    rebuildRuns();
}

void LineModel::rebuildRuns() {
    m_runs.clear();
    deriveRuns(0, size(), {});
}

// Scans [lo, hi) and adds each run of one class that is m_longRun or longer. Pieces in `known` are
// already known to be one class, so each is crossed in one jump instead of byte by byte.
void LineModel::deriveRuns(qsizetype lo, qsizetype hi, Runs known) {
    const char* t = m_text.constData();
    const qsizetype n = size();
    // A run may reach beyond the stretch: only runs shorter than m_longRun can, so the look
    // beyond is short.
    while (lo > 0 && lo < n && classOf(t[lo - 1]) == classOf(t[lo])) --lo;
    while (hi > 0 && hi < n && classOf(t[hi]) == classOf(t[hi - 1])) ++hi;
    // Past the widening, an empty stretch adds nothing.
    if (lo >= hi) return;
    Runs found;
    std::size_t k = 0;
    qsizetype i = lo, start = lo;
    quint8 kind = quint8(classOf(t[lo]));
    while (i < hi) {
        while (k < known.size() && known[k].end <= i) ++k;
        quint8 c;
        qsizetype next;
        if (k < known.size() && known[k].start <= i) {
            c = known[k].kind;
            next = std::min(known[k].end, hi);
        } else {
            c = quint8(classOf(t[i]));
            next = i + 1;
        }
        if (c != kind) {
            // A run closes when the class changes. It is kept only if long enough.
            if (i - start >= m_longRun) found.push_back({start, i, kind});
            start = i;
            kind = c;
        }
        i = next;
    }
    if (hi - start >= m_longRun) found.push_back({start, hi, kind});
    if (found.empty()) return;
    // m_runs stays sorted by start. The new runs go in where lo falls.
    const auto at = std::lower_bound(m_runs.begin(), m_runs.end(), lo,
                                     [](const Run& r, qsizetype p) { return r.start < p; });
    m_runs.insert(at, found.begin(), found.end());
}

// Keeps the index right after n bytes are inserted at `at`.
void LineModel::runsInserted(qsizetype at, qsizetype n) {
    // Runs that reach `at` are taken out and looked at again with the new bytes.
    Runs known;
    qsizetype lo = at, hi = at + n;
    // The first run whose end reaches `at`. The loop takes every run that touches `at`.
    auto first = std::lower_bound(m_runs.begin(), m_runs.end(), at,
                                  [](const Run& r, qsizetype p) { return r.end < p; });
    auto last = first;
    for (; last != m_runs.end() && last->start <= at; ++last) {
        if (last->start < at) {
            // The piece before `at` stays as known. The piece after moves by n.
            known.push_back({last->start, at, last->kind});
            lo = std::min(lo, last->start);
        }
        if (last->end > at) {
            known.push_back({at + n, last->end + n, last->kind});
            hi = std::max(hi, last->end + n);
        }
    }
    const auto after = m_runs.erase(first, last);
    // Every later run moves right by n.
    for (auto r = after; r != m_runs.end(); ++r) {
        r->start += n;
        r->end += n;
    }
    // Example: a run [10,20) with 3 bytes inserted at 15 leaves [10,15) and [18,23) known. Only
    // the 3 new bytes are read one by one over [10,23).
    deriveRuns(lo, hi, std::move(known));
}

// After removing n bytes at `at`: runs touching [at, at + n] are taken out. What lies before `at`
// stays known, and what lies past at + n moves back to `at`.
void LineModel::runsRemoved(qsizetype at, qsizetype n) {
    Runs known;
    qsizetype lo = at, hi = at;
    auto first = std::lower_bound(m_runs.begin(), m_runs.end(), at,
                                  [](const Run& r, qsizetype p) { return r.end < p; });
    auto last = first;
    for (; last != m_runs.end() && last->start <= at + n; ++last) {
        if (last->start < at) {
            known.push_back({last->start, at, last->kind});
            lo = std::min(lo, last->start);
        }
        if (last->end > at + n) {
            // Example: a run [10,20) with 5 bytes removed at 12 leaves [10,12) and [12,15) known,
            // so the scan joins them again.
            known.push_back({at, last->end - n, last->kind});
            hi = std::max(hi, last->end - n);
        }
    }
    const auto after = m_runs.erase(first, last);
    for (auto r = after; r != m_runs.end(); ++r) {
        r->start -= n;
        r->end -= n;
    }
    deriveRuns(lo, hi, std::move(known));
}

// The first position at or after p whose byte is not of `kind`. Inside an indexed run the walk
// jumps to its end, so it costs about the number of short bytes rather than the length of long
// runs.
qsizetype LineModel::kindEnd(qsizetype p, quint8 kind) const {
    const char* t = m_text.constData();
    const qsizetype n = size();
    auto run = std::upper_bound(m_runs.begin(), m_runs.end(), p,
                                [](qsizetype q, const Run& r) { return q < r.end; });
    while (p < n && quint8(classOf(t[p])) == kind) {
        if (run != m_runs.end() && run->start <= p) {
            p = run->end;
            ++run;
        } else {
            ++p;
        }
    }
    return p;
}

// The backward mirror of kindEnd: the start of the stretch of `kind` ending at p.
qsizetype LineModel::kindStart(qsizetype p, quint8 kind) const {
    const char* t = m_text.constData();
    // The last run that starts before p.
    auto run = std::lower_bound(m_runs.begin(), m_runs.end(), p,
                                [](const Run& r, qsizetype q) { return r.start < q; });
    while (p > 0 && quint8(classOf(t[p - 1])) == kind) {
        // That run reaches p, so the walk jumps to its start.
        if (run != m_runs.begin() && std::prev(run)->end >= p && std::prev(run)->start < p) {
            --run;
            p = run->start;
        } else {
            --p;
        }
    }
    return p;
}

// ---- words ----

qsizetype LineModel::nextWordPosition(qsizetype position) const {
    const qsizetype n = size();
    // Out of range, or at the end, the position is only clamped.
    if (position < 0 || position >= n) return std::clamp<qsizetype>(position, 0, n);
    const ByteClass c = classOf(m_text[position]);
    // From punctuation the walk skips punctuation, otherwise word bytes; a blank at `position`
    // skips none of these. Then it skips blanks. Example: "ab  cd" from 0 gives 2, then 4.
    qsizetype p = kindEnd(position, quint8(c == ByteClass::Punctuation ? c : ByteClass::Word));
    return kindEnd(p, quint8(ByteClass::Blank));
}

qsizetype LineModel::previousWordPosition(qsizetype position) const {
    // Skips blanks backward, then the stretch of the class before them. Example: "ab  cd" from 4
    // gives 2, then 0. From 6 it gives 4.
    if (position <= 0 || position > size()) return std::clamp<qsizetype>(position, 0, size());
    qsizetype p = kindStart(position, quint8(ByteClass::Blank));
    if (p > 0) p = kindStart(p, quint8(classOf(m_text[p - 1])));
    return p;
}

std::pair<qsizetype, qsizetype> LineModel::wordAt(qsizetype position) const {
    // position + 1 makes a press on the first byte of a word select that word, not the one before.
    const qsizetype start = previousWordPosition(std::min(position + 1, size()));
    qsizetype end = nextWordPosition(start);
    // Blanks after the word belong to it only up to the place clicked.
    const char* t = m_text.constData();
    while (end > position && end > start && classOf(t[end - 1]) == ByteClass::Blank) --end;
    // Example: "ab  cd" at 1 gives start 0 and end 4, trimmed to {0, 2}. At 3, on a blank, it
    // gives {0, 3}.
    return {start, end};
}

}  // namespace ortix
