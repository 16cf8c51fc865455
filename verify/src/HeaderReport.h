// The datafile header block of a checked datafile in words, for vorn-verify: every field as text
// lines or as a JSON object ("unknown" or null where it could not be read), and what its fields
// tell the administrator to do.
#ifndef VORN_VERIFY_HEADER_REPORT_H
#define VORN_VERIFY_HEADER_REPORT_H

#include "BrevikVerify.h"

#include <string>
#include <vector>

namespace vorn::verify {

// What the header shows that needs the administrator, one plain sentence each with the next step:
// a file shorter or longer than its header says, a header block size that is not block 0's, a
// file that was open when its header was last written, a header file number that the blocks'
// addresses do not carry. `result` is BrevikReadDatafileHeader's, `report` the block check's of
// the same file.
std::vector<std::string> HeaderAdvice(int result, const BrevikDatafileHeader& header,
                                      const BrevikVerifyReport& report);
// The "Datafile header" section, each line ending with a newline, the advice last.
std::string HeaderText(int result, const BrevikDatafileHeader& header,
                       const BrevikVerifyReport& report);
// The "header" member of a checked datafile's JSON object, without braces around it.
std::string HeaderJson(int result, const BrevikDatafileHeader& header,
                       const BrevikVerifyReport& report);

} // namespace vorn::verify

#endif
