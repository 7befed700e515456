/*
 * Defines Command's defaulted special members; a default-constructed Command holds OpenChosenFile,
 * the variant's first alternative.
 */
#include "commands/command.h"

namespace zelphar {

Command::Command() = default;
Command::Command(const Command& other) = default;
Command::Command(Command&& other) noexcept = default;
Command& Command::operator=(const Command& other) = default;
Command& Command::operator=(Command&& other) noexcept = default;
Command::~Command() = default;

}  // namespace zelphar
