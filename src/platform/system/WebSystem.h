// The browser build's system services: the page's clipboard, a new tab for URLs, and stored
// settings in the browser's own storage (IndexedDB, mounted at /prefs by the page and written
// back by Persist()).
#pragma once

#include <string>

#include "platform/system/SystemServices.h"

namespace vz::sys {

class WebSystem : public SystemServices {
  public:
    explicit WebSystem(Log& log) : SystemServices(log) {}

    /// The folder the page mounted on the browser's storage.
    static std::filesystem::path StorageFolder();
    /// Writes the folder's changes back to the browser's storage (asynchronous; cheap when
    /// nothing changed). The page also does it when it is hidden or closed.
    static void Persist();

    bool SetClipboardText(std::string_view text) override;
    /// The browser reads its clipboard only on a user gesture with permission: this is what the
    /// game put there.
    std::string ClipboardText() const override { return clipboard_; }
    std::filesystem::path PreferenceFolder() const override { return StorageFolder(); }
    /// An Android phone's browser follows the store app's links.
    bool HasStoreApp() const override;

  protected:
    bool Open(const std::string& url) override;

  private:
    std::string clipboard_;
};

}  // namespace vz::sys
