#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "page_setup.h"

namespace rivarad {

enum class RangeEdit { Startcol, Fincol, Startrow, Finrow, Tabstart };
enum class WorkingList { ColsWidth, HorLines, HorSpaces, Commas, RepeatRows };
enum class PageControl { PageLength, Setup, Printer, CodePage };

// Where a refused value stands: a range edit, a list (and its item, from 0) or a page control.
struct ValuePlace {
    enum class Kind { Range, List, Page } kind = Kind::Range;
    RangeEdit edit = RangeEdit::Startcol;
    WorkingList list = WorkingList::ColsWidth;
    PageControl page = PageControl::PageLength;
    int item = -1;  // -1: the list as a whole

    static ValuePlace Of(RangeEdit e) { return {Kind::Range, e, {}, {}, -1}; }
    static ValuePlace Of(WorkingList l, int item = -1) { return {Kind::List, {}, l, {}, item}; }
    static ValuePlace Of(PageControl p) { return {Kind::Page, {}, {}, p, -1}; }
};

// A value that a save or a print refuses, with the place it was read from, so that the window
// can take the user there.
class RefusedValue : public std::runtime_error {
  public:
    RefusedValue(ValuePlace where, const std::string& message)
        : std::runtime_error(message), where_(where) {}
    const ValuePlace& Where() const { return where_; }

  private:
    ValuePlace where_;
};

// The controls the profile store fills and reads: the five range edits, the working lists, the
// settings dialog's page controls, the undo button's enabled state and the sheet number. The window
// binds them to its widgets; tests use the in-memory model below.
class ProfileControls {
  public:
    virtual ~ProfileControls() = default;
    virtual std::string RangeText(RangeEdit edit) const = 0;
    // Sets the edit's text; a text that differs from the current one is a change of the edit,
    // which enables the undo button (the window's change handler does that).
    virtual void SetRangeText(RangeEdit edit, const std::string& text) = 0;
    virtual std::vector<std::string> ListItems(WorkingList list) const = 0;
    virtual void SetListItems(WorkingList list, const std::vector<std::string>& items) = 0;
    virtual std::string PageText(PageControl control) const = 0;
    virtual void SetPageText(PageControl control, const std::string& text) = 0;
    virtual bool UndoEnabled() const = 0;
    virtual void SetUndoEnabled(bool enabled) = 0;
    virtual std::string SheetNumberText() const = 0;
};

// The controls as plain values.
class MemoryProfileControls : public ProfileControls {
  public:
    std::string range[5];
    std::vector<std::string> lists[5];
    std::string page[4] = {"0", kDefaultSetup, "", "0"};
    bool undoEnabled = false;
    std::string sheetNumber = "1";
    int rangeChanges = 0;  // how many edit texts changed, as the window would report them

    std::string RangeText(RangeEdit edit) const override { return range[int(edit)]; }
    void SetRangeText(RangeEdit edit, const std::string& text) override {
        if (range[int(edit)] != text) {
            range[int(edit)] = text;
            ++rangeChanges;
            undoEnabled = true;
        }
    }
    std::vector<std::string> ListItems(WorkingList list) const override { return lists[int(list)]; }
    void SetListItems(WorkingList list, const std::vector<std::string>& items) override {
        lists[int(list)] = items;
    }
    std::string PageText(PageControl control) const override { return page[int(control)]; }
    void SetPageText(PageControl control, const std::string& text) override {
        page[int(control)] = text;
    }
    bool UndoEnabled() const override { return undoEnabled; }
    void SetUndoEnabled(bool enabled) override { undoEnabled = enabled; }
    std::string SheetNumberText() const override { return sheetNumber; }
};

}  // namespace rivarad
