#pragma once

namespace tolvane {

/// The desktop notification service as the model uses it. The app hands the model its one instance;
/// without one (tests, or no notification service) nothing is installed or posted.
class Notifier {
public:
    /// Whether the app may post notifications.
    enum class Status { unavailable, notDetermined, denied, allowed };

    virtual ~Notifier() = default;
    /// Prepares the service for foreground presentation; does nothing when it is unavailable or
    /// already prepared.
    virtual void installDelegate() = 0;
};

}  // namespace tolvane
