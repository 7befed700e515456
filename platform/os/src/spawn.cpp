#include "os/spawn.h"

namespace zos {
namespace {

bool needs_quotes(const std::string& s) {
  return s.empty() || s.find_first_of(" \t\n\v\"") != std::string::npos;
}

// Backslashes are literal except before a quote, where each pair stands for one.
void append_quoted(std::string& out, const std::string& arg) {
  if (!needs_quotes(arg)) {
    out += arg;
    return;
  }
  out += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
}

}  // namespace

std::string windows_command_line(const std::string& program, const std::vector<std::string>& arguments) {
  // The program's own name is split without escapes: quoting it whole is enough, as a
  // Windows path holds no quote.
  std::string line = "\"" + program + "\"";
  for (const std::string& a : arguments) {
    line += ' ';
    append_quoted(line, a);
  }
  return line;
}

ProgramRun run_program_to_files(const std::string& program, const std::vector<std::string>& arguments,
                                const RunOptions& options) {
  ProgramRun run;
  std::optional<ChildProgram> child = start_child(program, arguments, run.error, options);
  if (!child) return run;
  run.started = true;
  run.exit_code = child->wait(options.time_limit);
  return run;
}

}  // namespace zos
