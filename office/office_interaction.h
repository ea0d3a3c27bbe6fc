#pragma once

// Loading without a person at the office: the arguments that keep a load in a visible office
// from ever waiting on a dialog (a password prompt, a macro warning, a repair question, the text
// import options), and the answers given in place of that person.

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XStatusIndicator.hpp>
#include <cppuhelper/implbase1.hxx>

#include <atomic>

namespace rivarad::office {

// Answers every question of a load the way a quiet load does: warnings and a document locked
// by someone else are accepted, filter options are taken as proposed, anything else is aborted
// so that the load fails instead of waiting. It remembers whether a password was asked for.
class QuietInteraction : public cppu::WeakImplHelper1<::com::sun::star::task::XInteractionHandler> {
  public:
    void SAL_CALL handle(
        const ::com::sun::star::uno::Reference<::com::sun::star::task::XInteractionRequest>&
            request) override;

    // A password was asked for (and refused) during the load.
    bool PasswordAsked() const { return passwordAsked_; }

  private:
    std::atomic<bool> passwordAsked_{false};
};

// The load arguments that go with the handler: the handler itself and macros never run, so no
// macro warning is shown either.
void AddQuietLoad(
    ::com::sun::star::uno::Sequence<::com::sun::star::beans::PropertyValue>& arguments,
    const ::com::sun::star::uno::Reference<QuietInteraction>& handler);

// The progress of a load as the office reports it to its own progress bar: every report tells
// the watchdog that the office works, so that a slow load gets its time while one that reports
// nothing for the whole limit still counts as hung. Nothing is shown.
class WatchedProgress : public cppu::WeakImplHelper1<::com::sun::star::task::XStatusIndicator> {
  public:
    void SAL_CALL start(const rtl::OUString& text, sal_Int32 range) override;
    void SAL_CALL end() override;
    void SAL_CALL setText(const rtl::OUString& text) override;
    void SAL_CALL setValue(sal_Int32 value) override;
    void SAL_CALL reset() override;

    // How many reports came (for tests and the benchmark).
    int Reports() const { return reports_; }

  private:
    void Report();
    std::atomic<int> reports_{0};
};

// Adds the indicator to the load's arguments ("StatusIndicator"), where the office's filters
// look for the progress bar to feed.
void AddWatchedProgress(
    ::com::sun::star::uno::Sequence<::com::sun::star::beans::PropertyValue>& arguments,
    const ::com::sun::star::uno::Reference<WatchedProgress>& progress);

}  // namespace rivarad::office
