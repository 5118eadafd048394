#pragma once
// Points a program's import of a system function at a stand-in, for faults and answers the
// system under test cannot be made to give (Wine has no offline network folder, and keeps no
// administrator's rights on a file). Only calls made through the executable's own import table
// are affected: the program's code, linked into it, makes those.
#include <windows.h>

#include <cstring>

namespace testutil {

// The import slot of `name` from `dll` in the running executable; null when it imports no such.
inline ULONG_PTR* ImportSlot(const char* dll, const char* name) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0;
         ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0 || d->OriginalFirstThunk == 0)
            continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0)
                return reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// Writes `value` into an import slot; returns what was there (0 when it could not).
inline ULONG_PTR WriteImportSlot(ULONG_PTR* slot, ULONG_PTR value) {
    DWORD was = 0;
    if (slot == nullptr || !VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &was)) return 0;
    const ULONG_PTR old = *slot;
    *slot = value;
    VirtualProtect(slot, sizeof(*slot), was, &was);
    return old;
}

// Points the import at `replacement`; the import it had goes to `original`. False when the
// executable does not import it.
template <class Fn>
bool ReplaceImport(const char* dll, const char* name, Fn replacement, Fn& original) {
    ULONG_PTR* slot = ImportSlot(dll, name);
    const ULONG_PTR old = WriteImportSlot(slot, reinterpret_cast<ULONG_PTR>(replacement));
    if (old == 0) return false;
    original = reinterpret_cast<Fn>(old);
    return true;
}

// The same for the object's life: the import is put back as it goes.
template <class Fn>
class ImportPatch {
public:
    ImportPatch(const char* dll, const char* name, Fn replacement, Fn& original)
        : slot_(ImportSlot(dll, name)), original_(original) {
        set_ = ReplaceImport(dll, name, replacement, original);
    }
    ~ImportPatch() {
        if (set_) WriteImportSlot(slot_, reinterpret_cast<ULONG_PTR>(original_));
    }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;
    [[nodiscard]] bool Set() const { return set_; }

private:
    ULONG_PTR* slot_;
    Fn& original_;
    bool set_ = false;
};

}  // namespace testutil
