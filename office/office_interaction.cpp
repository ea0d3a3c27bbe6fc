#include "office_interaction.h"

#include <com/sun/star/document/FilterOptionsRequest.hpp>
#include <com/sun/star/document/LockedDocumentRequest.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/XInteractionFilterOptions.hpp>
#include <com/sun/star/task/ErrorCodeRequest.hpp>
#include <com/sun/star/task/PasswordRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionApprove.hpp>
#include <com/sun/star/task/XInteractionDisapprove.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>

#include "office_watchdog.h"

namespace rivarad::office {

namespace {

namespace css = ::com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;

// The office marks an error code that is only a warning with the top bit.
constexpr sal_uInt32 kWarningBit = 0x80000000U;

struct Continuations {
    Reference<css::task::XInteractionAbort> abort;
    Reference<css::task::XInteractionApprove> approve;
    Reference<css::task::XInteractionDisapprove> disapprove;
    Reference<css::document::XInteractionFilterOptions> filterOptions;
};

Continuations Sort(const Reference<css::task::XInteractionRequest>& request) {
    Continuations found;
    for (const auto& continuation : request->getContinuations()) {
        if (!found.abort.is()) {
            found.abort.set(continuation, UNO_QUERY);
        }
        if (!found.approve.is()) {
            found.approve.set(continuation, UNO_QUERY);
        }
        if (!found.disapprove.is()) {
            found.disapprove.set(continuation, UNO_QUERY);
        }
        if (!found.filterOptions.is()) {
            found.filterOptions.set(continuation, UNO_QUERY);
        }
    }
    return found;
}

// The refusal of a question: abort where the office offers it, else "no".
void Refuse(const Continuations& answers) {
    if (answers.abort.is()) {
        answers.abort->select();
    } else if (answers.disapprove.is()) {
        answers.disapprove->select();
    }
}

}  // namespace

void QuietInteraction::handle(const Reference<css::task::XInteractionRequest>& request) {
    if (!request.is()) {
        return;
    }
    const css::uno::Any question = request->getRequest();
    const Continuations answers = Sort(request);
    css::task::ErrorCodeRequest errorCode;
    css::document::LockedDocumentRequest locked;
    css::document::FilterOptionsRequest filterOptions;
    css::task::PasswordRequest password;
    if (question >>= password) {
        passwordAsked_ = true;
        Refuse(answers);
    } else if ((question >>= errorCode) &&
               (static_cast<sal_uInt32>(errorCode.ErrCode) & kWarningBit) != 0 &&
               answers.approve.is()) {
        answers.approve->select();
    } else if ((question >>= locked) && answers.approve.is()) {
        answers.approve->select();  // read-only: the print changes nothing
    } else if ((question >>= filterOptions) && answers.filterOptions.is()) {
        answers.filterOptions->setFilterOptions(filterOptions.rProperties);
        answers.filterOptions->select();
    } else {
        Refuse(answers);
    }
}

void AddQuietLoad(css::uno::Sequence<css::beans::PropertyValue>& arguments,
                  const Reference<QuietInteraction>& handler) {
    const sal_Int32 count = arguments.getLength();
    arguments.realloc(count + 2);
    auto* added = arguments.getArray() + count;
    added[0].Name = "InteractionHandler";
    added[0].Value <<= Reference<css::task::XInteractionHandler>(handler.get());
    added[1].Name = "MacroExecMode";
    added[1].Value <<= css::document::MacroExecMode::NEVER_EXECUTE;
}

void WatchedProgress::Report() {
    ++reports_;
    CallProgressed();
}

void WatchedProgress::start(const rtl::OUString&, sal_Int32) {
    Report();
}

void WatchedProgress::end() {
    Report();
}

void WatchedProgress::setText(const rtl::OUString&) {
    Report();
}

void WatchedProgress::setValue(sal_Int32) {
    Report();
}

void WatchedProgress::reset() {
    Report();
}

void AddWatchedProgress(css::uno::Sequence<css::beans::PropertyValue>& arguments,
                        const Reference<WatchedProgress>& progress) {
    const sal_Int32 count = arguments.getLength();
    arguments.realloc(count + 1);
    arguments.getArray()[count].Name = "StatusIndicator";
    arguments.getArray()[count].Value <<= Reference<css::task::XStatusIndicator>(progress.get());
}

}  // namespace rivarad::office
