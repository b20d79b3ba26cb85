#include "ui/Panel.h"

#include <imgui.h>

#include "ui/Widgets.h"

namespace kesto::ui {

void Panel::drawSection() {
    if (!tavi::ui::sectionHeader(title, true)) return;
    ImGui::Indent(2.0f);
    drawContents();
    ImGui::Unindent(2.0f);
    ImGui::Spacing();
}

void Panel::draw() {
    if (!visible) return;
    ImGui::Begin(title, &visible, ImGuiWindowFlags_NoCollapse);
    drawContents();  // whatever Begin returned: the panel keeps its per-frame bookkeeping
    ImGui::End();
}

}  // namespace kesto::ui
