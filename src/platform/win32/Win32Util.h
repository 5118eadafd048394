#pragma once
// Win32 helpers shared by the layer's *_win.cpp files only.
#ifndef _WIN32
#error "Win32-only header"
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace plat::win {

// Posted to the application window for each synchronised call a worker queues.
inline constexpr UINT kSynchronizeMessage = WM_APP + 0x51;

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
// The system's text for an error code, without the trailing line break.
std::string SystemErrorText(DWORD code);

// The notifications a control's window sends its parent, which the parent hands back to
// the control (DispatchToControl).
inline bool IsControlNotification(UINT message) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_DRAWITEM:
            return true;
        default:
            return false;
    }
}

inline HWND ToHwnd(std::uintptr_t h) {
    return reinterpret_cast<HWND>(h);
}
inline std::uintptr_t FromHwnd(HWND h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

// Owns one Win32 handle; Traits says how it is given back (Close) and which value means
// none (Invalid). Copying is deleted, so a handle is given back exactly once.
template <class Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() = default;
    explicit UniqueHandle(Type h, Traits traits = Traits{}) noexcept : h_(h), traits_(traits) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& o) noexcept : h_(o.Release()), traits_(o.traits_) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) {
            Reset(o.Release());
            traits_ = o.traits_;
        }
        return *this;
    }

    void Reset(Type h = Traits::Invalid()) noexcept {
        if (h_ != Traits::Invalid()) traits_.Close(h_);
        h_ = h;
    }
    [[nodiscard]] Type Release() noexcept { return std::exchange(h_, Traits::Invalid()); }
    [[nodiscard]] Type Get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != Traits::Invalid(); }

private:
    Type h_ = Traits::Invalid();
    [[no_unique_address]] Traits traits_{};
};

template <class H>
struct NullHandle {
    using Type = H;
    static H Invalid() noexcept { return nullptr; }
};

template <class H>
struct GdiObjectTraits : NullHandle<H> {
    void Close(H h) const noexcept { DeleteObject(h); }
};
struct MemoryDcTraits : NullHandle<HDC> {
    void Close(HDC dc) const noexcept { DeleteDC(dc); }
};
// A window's (or the screen's, for a null window) DC from GetDC.
struct WindowDcTraits : NullHandle<HDC> {
    HWND Window = nullptr;
    void Close(HDC dc) const noexcept { ReleaseDC(Window, dc); }
};
// The DC of BeginPaint; ending the paint validates what it covered.
struct PaintDcTraits : NullHandle<HDC> {
    HWND Window = nullptr;
    const PAINTSTRUCT* Paint = nullptr;
    void Close(HDC) const noexcept { EndPaint(Window, Paint); }
};
// An object selected into a DC: the one it replaced is selected back.
struct SelectionTraits : NullHandle<HGDIOBJ> {
    HDC Dc = nullptr;
    void Close(HGDIOBJ previous) const noexcept { SelectObject(Dc, previous); }
};
struct IconTraits : NullHandle<HICON> {
    void Close(HICON h) const noexcept { DestroyIcon(h); }
};
struct FileTraits {
    using Type = HANDLE;
    static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    void Close(HANDLE h) const noexcept { CloseHandle(h); }
};

struct KernelHandleTraits : NullHandle<HANDLE> {
    void Close(HANDLE h) const noexcept { CloseHandle(h); }
};

template <class H>
using GdiObject = UniqueHandle<GdiObjectTraits<H>>;
using MemoryDc = UniqueHandle<MemoryDcTraits>;
using WindowDc = UniqueHandle<WindowDcTraits>;
using PaintDc = UniqueHandle<PaintDcTraits>;
using Selection = UniqueHandle<SelectionTraits>;
using Icon = UniqueHandle<IconTraits>;
using File = UniqueHandle<FileTraits>;

inline WindowDc GetWindowDc(HWND window) {
    return WindowDc(GetDC(window), WindowDcTraits{{}, window});
}
inline PaintDc BeginWindowPaint(HWND window, PAINTSTRUCT& ps) {
    return PaintDc(BeginPaint(window, &ps), PaintDcTraits{{}, window, &ps});
}
inline Selection SelectInto(HDC dc, HGDIOBJ object) {
    return Selection(SelectObject(dc, object), SelectionTraits{{}, dc});
}

}  // namespace plat::win

namespace plat::win {

// The running executable's path as GetModuleFileNameW gives it, however long; empty when the
// call fails (GetLastError tells why).
std::wstring ModulePath();

}  // namespace plat::win
