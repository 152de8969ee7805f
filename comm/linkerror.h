#pragma once

#include <string>

// Sentences for the user about a link's errors, from errno values. Values without a sentence of
// their own get the system's description.

// Why a send stopped short, from the value that CCommObject::SendError gave (or ECONNABORTED when
// the link closed while it sent).
[[nodiscard]] std::string SendErrorSentence(int nError);

// Why a serial port did not open, from the value that its failed Open left; empty for 0.
[[nodiscard]] std::string SerialOpenSentence(int nError);
