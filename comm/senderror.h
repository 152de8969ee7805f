#pragma once

#include <string>

// Why a send stopped short, in one sentence for the user, from the errno value that
// CCommObject::SendError gave (or ECONNABORTED when the link closed while it sent). Values without
// a sentence of their own get the system's description.
[[nodiscard]] std::string SendErrorSentence(int nError);
