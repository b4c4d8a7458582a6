/*
 * A test double for Notifying that answers from public fields the test sets and records what it is
 * asked to do. The availability, install, settings and error getters return those fields directly.
 * status() and requestPermission() hand back futures that are already finished, so callers never
 * wait. Every call counter and the list of posted alerts sit behind one mutex, so calls made from
 * another thread can be counted and read back while the test runs.
 */
#pragma once
#include <QMutex>
#include <QMutexLocker>
#include <QFuture>

#include <vector>

#include "TolvaneApp/model/Notifying.hpp"

namespace tolvane::testing_app {

/// A notifier for the app state's tests: it records what it is asked to do and answers with the
/// status and permission the test sets. Futures are finished before they are returned.
class RecordingNotifier : public Notifying {
  public:
    bool isAvailable = true;
    bool isInstalled = true;
    bool settingsProgram = true;
    bool listed = true;
    Status currentStatus = Status::allowed;
    bool grant = true;
    std::optional<std::string> error;

    bool available() const override { return isAvailable; }
    bool installed() const override { return isInstalled; }
    bool hasSettingsProgram() const override { return settingsProgram; }
    bool isListedInSettings() const override { return listed; }
    // Derived from the install count rather than kept as a flag: false until the first
    // installDelegate() call, true after it.
    bool delegateSet() const override { return delegateInstalls() > 0; }
    std::optional<std::string> lastError() const override { return error; }

    QFuture<Status> status() override {
        count(statusReads_);
        // While isAvailable is false this reports unavailable, whatever currentStatus holds.
        return QtFuture::makeReadyFuture(isAvailable ? currentStatus : Status::unavailable);
    }
    QFuture<bool> requestPermission() override {
        count(requests_);
        // Permission is granted only when the notifier is both available and set to grant.
        return QtFuture::makeReadyFuture(isAvailable && grant);
    }
    void installDelegate() override { count(delegateInstalls_); }
    void post(const UsageAlert& alert) override {
        QMutexLocker lock(&mutex_);
        posted_.push_back(alert);
    }
    void openSettings() override { count(settingsOpened_); }
    // Both settings openers bump the same counter, so settingsOpened() cannot tell the two apart.
    void openFocusSettings() override { count(settingsOpened_); }

    // Returns a copy taken under the lock, so the test can go through it while posts continue.
    std::vector<UsageAlert> posted() const {
        QMutexLocker lock(&mutex_);
        return posted_;
    }
    int statusReads() const { return read(statusReads_); }
    int requests() const { return read(requests_); }
    int delegateInstalls() const { return read(delegateInstalls_); }
    int settingsOpened() const { return read(settingsOpened_); }

  private:
    void count(int& counter) {
        QMutexLocker lock(&mutex_);
        ++counter;
    }
    int read(const int& counter) const {
        QMutexLocker lock(&mutex_);
        return counter;
    }

    // Mutable so that the const readers can lock it too.
    mutable QMutex mutex_;
    std::vector<UsageAlert> posted_;
    int statusReads_ = 0;
    int requests_ = 0;
    int delegateInstalls_ = 0;
    int settingsOpened_ = 0;
};

}  // namespace tolvane::testing_app
