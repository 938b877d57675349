/*
 * Composes the text shown after a load. When the load failed, the reason comes first:
 * LoadProblem's kind, and for unreadable files its cause, is mapped onto a catalogue message. Then
 * comes the three-paragraph program description, which is all that is shown after a successful
 * load. Each read cause has its own clause. Only the generic system clause carries a value: the
 * error number with its symbolic name.
 */
#include "report/load_text.h"

#include <cstring>

#include "report/table_text.h"

namespace velmora {

namespace {

constexpr const char* kParagraphEnd = "\r\n\r\n";

// The error's number and, where the C library knows it, its symbolic name: the same in both
// languages, where the system's own description would follow the process's locale.
std::string systemErrorText(int error) {
    std::string text = std::to_string(error);
    // strerrorname_np returns null for a number it does not know. In that case only the number is
    // shown, without the parenthesised name.
    if (const char* name = strerrorname_np(error)) text += std::string(" (") + name + ")";
    return text;
}

Message causeMessage(ReadCause cause) {
    switch (cause) {
        case ReadCause::Missing: return Message::CauseMissing;
        case ReadCause::PermissionDenied: return Message::CausePermissionDenied;
        case ReadCause::IsDirectory: return Message::CauseIsDirectory;
        case ReadCause::PathNotDirectory: return Message::CausePathNotDirectory;
        case ReadCause::PathTooLong: return Message::CausePathTooLong;
        case ReadCause::TooManyLinks: return Message::CauseTooManyLinks;
        case ReadCause::InputOutput: return Message::CauseInputOutput;
        case ReadCause::NamedPipe: return Message::CauseNamedPipe;
        case ReadCause::Device: return Message::CauseDevice;
        case ReadCause::Socket: return Message::CauseSocket;
        case ReadCause::NotRegular: return Message::CauseNotRegular;
        case ReadCause::System: return Message::CauseSystem;
    }
    // Reached only for a value outside the listed enumerators. Such a value falls back to the
    // generic system clause.
    return Message::CauseSystem;
}

std::string causeText(const LoadProblem& problem, Language language) {
    const Message cause = causeMessage(problem.cause);
    // Only the system clause has a {1} placeholder, so it alone receives the error text. The other
    // clauses are fixed sentences taking no values.
    if (cause == Message::CauseSystem) return message(cause, language, {systemErrorText(problem.systemError)});
    return message(cause, language);
}

}  // namespace

// Every paragraph, the last one included, ends with CR LF CR LF. The description therefore always
// ends with an empty line.
std::string descriptionText(Language language) {
    return message(Message::DescriptionPurpose, language) + kParagraphEnd +
           message(Message::DescriptionAuthors, language) + kParagraphEnd +
           message(Message::DescriptionLicence, language) + kParagraphEnd;
}

std::string reasonText(const LoadProblem& problem, Language language) {
    switch (problem.kind) {
        // An empty result means there is nothing to explain. loadText checks any() before it calls
        // this function.
        case LoadProblemKind::None: return {};
        case LoadProblemKind::CannotRead:
            return message(Message::ReasonCannotRead, language, {causeText(problem, language)});
        case LoadProblemKind::NumberTooLarge:
            return message(Message::ReasonNumberTooLarge, language, {std::to_string(problem.line)});
        case LoadProblemKind::NoPoint: return message(Message::ReasonNoPoint, language);
        // Table-format problems have their own wording, built in tableProblemText.
        case LoadProblemKind::Table: return tableProblemText(problem.table, language);
    }
    return {};
}

std::string loadText(const ReadOutcome& outcome, Language language) {
    // When no problem is reported, the load gave data and only the description is shown.
    if (!outcome.problem.any()) return descriptionText(language);
    // The reason comes first so that it is the first thing read. The paragraph end separates it
    // from the description with an empty line.
    return reasonText(outcome.problem, language) + kParagraphEnd + descriptionText(language);
}

}  // namespace velmora
