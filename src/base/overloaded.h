// One visitor made of several lambdas, for std::visit over the variants of the syntax:
// std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, value).
#pragma once

namespace tazel {

template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace tazel
