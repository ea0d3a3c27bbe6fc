#pragma once

// Loads that never wait for a person: an office with windows would otherwise ask for the
// password of an encrypted file in a dialog of its own, and the print would hang until someone
// answered it.

#include <com/sun/star/task/XInteractionHandler.hpp>

#include "office_uno.h"

namespace rivarad::office {

// An interaction handler that answers every question of a load with its abort (else its
// disapprove) continuation: a password request ends the load, which then fails without a word.
Reference<css::task::XInteractionHandler> MakeNoQuestionsHandler();

}  // namespace rivarad::office
