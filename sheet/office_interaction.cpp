/*
 * Answers the office's questions by picking one of the continuations a request offers: an abort if
 * there is one, else a disapprove, else none.
 */
#include "office_interaction.h"

#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionDisapprove.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <cppuhelper/implbase1.hxx>

namespace rivarad::office {

namespace {

using css::uno::UNO_QUERY;

class NoQuestions : public cppu::WeakImplHelper1<css::task::XInteractionHandler> {
  public:
    void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override {
        const auto continuations = request->getContinuations();
        for (const auto& continuation : continuations) {
            // The query leaves the reference empty when the continuation lacks the interface, so
            // is() tests its type.
            if (Reference<css::task::XInteractionAbort> abort(continuation, UNO_QUERY);
                abort.is()) {
                abort->select();
                return;
            }
        }
        // A second pass, so that an abort listed after a disapprove still wins.
        for (const auto& continuation : continuations) {
            if (Reference<css::task::XInteractionDisapprove> no(continuation, UNO_QUERY); no.is()) {
                no->select();
                return;
            }
        }
        // Nothing selected: the office takes the request as refused.
    }
};

}  // namespace

Reference<css::task::XInteractionHandler> MakeNoQuestionsHandler() {
    return new NoQuestions();
}

}  // namespace rivarad::office
