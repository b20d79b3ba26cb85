// Panel: the abstract base of the editor's panels. A panel draws its body in drawContents()
// and can be shown either as a collapsible section inside another window (drawSection) or as
// a floating window of its own (draw, with a close button bound to `visible`).
//
// Panels are owned by value by the main interface and never own model data (they get
// non-owning pointers and callbacks). Main thread, inside an ImGui frame.
#pragma once

namespace kesto::ui {

class Panel {
public:
    virtual ~Panel() = default;
    virtual void drawContents() = 0;
    virtual void drawSection();
    virtual void draw();

    const char* title = "";  // a string literal set by the derived constructor
    bool visible = true;
};

}  // namespace kesto::ui
