#pragma once

// Exceptions of the engine layer. The engine reports misuse and resource failures through the
// log or a returned status; exceptions are kept for failures that a caller is not expected to
// handle, such as an operation that a mode of a component does not offer.

#include <stdexcept>

namespace lurk::engine {

// An operation that exists in the interface but has no implementation for the case asked for.
// Nothing in the engine catches it.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace lurk::engine
