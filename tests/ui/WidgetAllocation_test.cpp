// The widgets, and the progress dialog of a running export, allocate nothing: a frame of every
// widget, after warm-up frames, counted through both ImGui's allocator hooks and the global
// operator new.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdlib>
#include <new>

#include "ui/ExportProgressDialog.h"
#include "ui/Panel.h"
#include "ui/Widgets.h"
#include "ui/WidgetTestSupport.h"

namespace {

bool g_counting = false;
long g_newCalls = 0;
long g_imguiAllocs = 0;

void* countedMalloc(size_t n) {
    if (g_counting) ++g_newCalls;
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* imguiAlloc(size_t n, void*) {
    if (g_counting) ++g_imguiAllocs;
    return std::malloc(n);
}
void imguiFree(void* p, void*) { std::free(p); }

struct Section : kesto::ui::Panel {
    Section() { title = "Section"; }
    void drawContents() override { tavi::ui::propertyRow("Inner", "row"); }
};

}  // namespace

void* operator new(size_t n) { return countedMalloc(n); }
void* operator new[](size_t n) { return countedMalloc(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

TEST(WidgetAllocation, AFrameOfWidgetsAllocatesNothing) {
    ImGui::SetAllocatorFunctions(imguiAlloc, imguiFree, nullptr);
    uitest::ImguiFrames ui;
    float scale = 0.5f;
    int count = 3;
    bool flag = true;
    Section section;
    auto widgets = [&] {
        tavi::ui::sectionHeader("Header", true);
        tavi::ui::separator();
        tavi::ui::propertyRow("Model", "Character\\Human\\Male\\HumanMale.m2");
        tavi::ui::propertySlider("Scale", &scale, 0.0f, 1.0f);
        tavi::ui::propertyStepper("Count", &count, 0, 9);
        tavi::ui::propertyChoice("Choice", &count, 9);
        tavi::ui::propertyCheckbox("Flag", &flag);
        tavi::ui::dangerButton("Delete", ImVec2(0, 0));
        section.drawSection();
    };
    ImGui::GetIO().MousePos = ImVec2(200, 60);  // hovering inside the rows
    for (int i = 0; i < 4; ++i) ui.frame(widgets);  // first frames build windows and tables

    g_newCalls = g_imguiAllocs = 0;
    g_counting = true;
    ui.frame(widgets);
    g_counting = false;
    EXPECT_EQ(g_newCalls, 0);
    EXPECT_EQ(g_imguiAllocs, 0);
    EXPECT_EQ(count, 3);

    // The counters do count: one ImGui allocation and one new are seen.
    g_counting = true;
    ImGui::MemFree(ImGui::MemAlloc(16));
    int* volatile p = new int(1);  // volatile: the pair may not be elided
    delete p;
    g_counting = false;
    EXPECT_EQ(g_imguiAllocs, 1);
    EXPECT_EQ(g_newCalls, 1);
}

TEST(WidgetAllocation, AFrameOfTheExportProgressDialogAllocatesNothing) {
    ImGui::SetAllocatorFunctions(imguiAlloc, imguiFree, nullptr);
    uitest::ImguiFrames ui;
    kesto::ui::ExportProgressDialog dialog;
    dialog.progress = {true, "/home/me/exports/DemoWolf/DemoWolf_batch.png", "Rendering cells", 37, 128, "cells", 3.2};
    const auto body = [&] { dialog.draw(); };
    for (int i = 0; i < 4; ++i) ui.frame(body);

    g_newCalls = g_imguiAllocs = 0;
    g_counting = true;
    dialog.progress.done = 38;
    dialog.progress.elapsedSeconds = 3.3;
    ui.frame(body);
    g_counting = false;
    EXPECT_EQ(g_newCalls, 0);
    EXPECT_EQ(g_imguiAllocs, 0);
}
