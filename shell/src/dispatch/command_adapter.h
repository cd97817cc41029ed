/*
 * Turns a plain function with typed parameters into a command handler. Small spec objects say
 * where a parameter comes from: a named argument, managed state, the raw body or the headers. An
 * adapter picks a take overload by the spec's type, collects the results in a tuple in the order
 * given, calls the body with that tuple and converts its result into a reply. A failed take ends
 * the call with its error text, so the body never sees partial input.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "dispatch/command_arguments.h"
#include "dispatch/command_result.h"

namespace mirtolex_console::dispatch {

// What one parameter of a command body is taken from, in the body's parameter order.
template <typename T>
struct RequiredKey {
    // A view, not a copy: the characters must outlive any adapter that stores the spec, as string
    // literals do.
    std::string_view key;
};
template <typename T>
struct OptionalKey {
    std::string_view key;
};
template <typename T>
struct ManagedRef {};
struct RawBody {};
struct RequestHeaders {};

template <typename T>
RequiredKey<T> required(std::string_view key) {
    return {key};
}
template <typename T>
OptionalKey<T> optional(std::string_view key) {
    return {key};
}
template <typename T>
ManagedRef<T> managed() {
    return {};
}
inline RawBody raw_body() { return {}; }
inline RequestHeaders request_headers() { return {}; }

namespace detail {

template <typename T>
std::expected<T, std::string> take(const CommandArguments& args, ManagedState&,
                                   const RequiredKey<T>& spec) {
    return args.required<T>(spec.key);
}

template <typename T>
std::expected<std::optional<T>, std::string> take(const CommandArguments& args, ManagedState&,
                                                  const OptionalKey<T>& spec) {
    return args.optional<T>(spec.key);
}

template <typename T>
std::expected<std::reference_wrapper<T>, std::string> take(const CommandArguments& args,
                                                           ManagedState& state,
                                                           const ManagedRef<T>&) {
    // Handed on as a reference wrapper because std::expected cannot hold a reference.
    if (T* found = state.find<T>()) return std::ref(*found);
    return std::unexpected("state not managed for command " + args.command());
}

// Cannot fail by itself: a JSON payload gives an empty optional, and the body decides whether that
// is an error. The span points into the request's own bytes.
inline std::expected<std::optional<std::span<const std::uint8_t>>, std::string> take(
    const CommandArguments& args, ManagedState&, RawBody) {
    return args.body();
}

inline std::expected<std::reference_wrapper<const std::map<std::string, std::string>>, std::string>
take(const CommandArguments& args, ManagedState&, RequestHeaders) {
    return std::cref(args.headers());
}

// Ends the recursion once no spec is left.
template <typename Body, typename Taken>
CommandResult call_with(const CommandArguments&, ManagedState&, Body& body, Taken&& taken) {
    return to_command_result(std::apply(body, std::forward<Taken>(taken)));
}

// Takes one parameter, then the rest; the first that fails answers the call.
template <typename Body, typename Taken, typename Spec, typename... Rest>
CommandResult call_with(const CommandArguments& args, ManagedState& state, Body& body,
                        Taken&& taken, const Spec& spec, const Rest&... rest) {
    auto value = take(args, state, spec);
    if (!value) return std::unexpected(std::move(value.error()));
    // make_tuple unwraps a reference_wrapper into a plain reference, so managed state and headers
    // reach the body uncopied, while other values are moved in. For secret_set the tuple grows
    // from empty to one string to two.
    return call_with(args, state, body,
                     std::tuple_cat(std::forward<Taken>(taken), std::make_tuple(std::move(*value))),
                     rest...);
}

}  // namespace detail

// Runs `body` with its parameters taken from the call in order, e.g.
//   adapt(args, state, commands::secret_set, managed<secure_storage::SecretStorage>(),
//         required<std::string>("key"), required<std::string>("value"))
template <typename Body, typename... Specs>
CommandResult adapt(const CommandArguments& args, ManagedState& state, Body&& body,
                    const Specs&... specs) {
    return detail::call_with(args, state, body, std::tuple<>{}, specs...);
}

// A table row's adapter: `body` with its parameters taken from each call, in the body's order.
template <typename Body, typename... Specs>
std::function<CommandResult(const CommandArguments&, ManagedState&)> adapter_for(Body body,
                                                                                 Specs... specs) {
    // The body and specs are copied into the closure, whose call operator is const, so the body
    // must be callable as const.
    return [body, specs...](const CommandArguments& args, ManagedState& state) {
        return adapt(args, state, body, specs...);
    };
}

}  // namespace mirtolex_console::dispatch
