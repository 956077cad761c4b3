/*
 * Turns the text of an expression into a function graph in a single pass, with no syntax tree
 * between. The parsing methods from expr down to primary go from the loosest binding to the
 * tightest; they share the cursor pos_, append nodes to graph_ and hand back the id of the node
 * that holds their value. Operands are parsed before the node that uses them is added, so a node's
 * inputs come earlier in the graph. Names lead to node ids through lets_ and reads_, so a value
 * used twice is one node. The first error ends the parse and travels up as the Result's text.
 */
#include "formats/library/builtin_function_dsl.hpp"

#include <cctype>
#include <charconv>
#include <map>

#include "core/value.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/operations.hpp"

namespace olv {

namespace {

using Result = std::expected<std::uint32_t, std::string>;

// Compiles one text once: run moves the graph out, so a second run would start from a spent
// object. The text, the inputs and the lookup are not copied and must outlive it.
class DslCompiler {
 public:
  DslCompiler(std::string_view text, const std::vector<DslInput>& inputs,
              const DslSignatureLookup& lookup)
      : text_(text), inputs_(inputs), lookup_(lookup) {}

  std::expected<FunctionGraph, std::string> run() {
    // Bindings first: "name = expr;" as long as an identifier is followed by
    // a single "=".
    while (true) {
      // A name may also start the result expression, so the cursor returns here when no single "="
      // follows. In "t = input - 1; t * t" the second round reads "t", meets "*" and steps back
      // for expr to read it again.
      const std::size_t save = pos_;
      std::string name = identifier();
      skip();
      if (!name.empty() && peek() == '=' && peek(1) != '=') {
        ++pos_;
        Result v = expr();
        if (!v) return std::unexpected(v.error());
        if (!eat(';')) return fail("expected `;` after binding `" + name + "`");
        // Bound only after its expression is parsed, so "p = p * l + f3(31.96)" reads the former p
        // and then replaces it. Nodes that already use the former p keep it.
        lets_[name] = *v;
        continue;
      }
      pos_ = save;
      break;
    }
    Result out = expr();
    if (!out) return std::unexpected(out.error());
    skip();
    // Catches what the grammar leaves over, such as a stray ")" or a second comparison.
    if (pos_ != text_.size()) return fail("unexpected text");
    graph_.output = *out;
    // A member is not moved by a plain return; without the move the whole graph would be copied.
    return std::move(graph_);
  }

 private:
  std::unexpected<std::string> fail(std::string message) const {
    return std::unexpected(message + " at " + std::to_string(pos_));
  }
  void skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // Gives '\0' past the end, so look-ahead needs no bounds check of its own.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  // Blanks stay skipped even when the character does not match; only the match itself moves the
  // cursor further.
  bool eat(char c) {
    skip();
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool eat2(const char* two) {
    skip();
    if (peek() != two[0] || peek(1) != two[1]) return false;
    pos_ += 2;
    return true;
  }
  static bool ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  }
  std::string identifier() {
    skip();
    const std::size_t start = pos_;
    if (!(std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_' || peek() == '$')) return {};
    while (ident_char(peek())) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  std::uint32_t node(std::string_view op, std::vector<std::uint32_t> in,
                     std::optional<Value> value = {}) {
    return graph_.add_node(op, in, std::move(value));
  }

  Result binary(Result a, Result b, std::string_view op) {
    if (!a) return a;
    if (!b) return b;
    return node(op, {*a, *b});
  }

  Result expr() {
    Result a = conjunction();
    while (a && eat2("||")) a = binary(a, conjunction(), "or");
    return a;
  }
  Result conjunction() {
    Result a = comparison();
    while (a && eat2("&&")) a = binary(a, comparison(), "and");
    return a;
  }
  // Takes at most one comparison, so "a < b < c" leaves "< c" to the caller, which refuses it. The
  // two-character operators are tried first: otherwise "<=" would be taken as "<" and the "="
  // would fail as an operand.
  Result comparison() {
    Result a = sum();
    if (!a) return a;
    if (eat2("<=")) return binary(a, sum(), "lreq");
    if (eat2(">=")) return binary(a, sum(), "gteq");
    if (eat2("==")) return binary(a, sum(), "eq");
    if (eat2("!=")) return binary(a, sum(), "noteq");
    if (eat('<')) return binary(a, sum(), "lr");
    if (eat('>')) return binary(a, sum(), "gt");
    return a;
  }
  // Chains group from the left: 5 - 2 - 1 becomes sub(sub(5, 2), 1), which is 2.
  Result sum() {
    Result a = product();
    while (a) {
      if (eat('+')) a = binary(a, product(), "add");
      else if (eat('-')) a = binary(a, product(), "sub");
      else break;
    }
    return a;
  }
  Result product() {
    Result a = unary();
    while (a) {
      if (eat('*')) a = binary(a, unary(), "mul");
      else if (eat('/')) a = binary(a, unary(), "div");
      else if (eat('%')) a = binary(a, unary(), "mod");
      else break;
    }
    return a;
  }
  Result unary() {
    skip();
    // A minus directly before a digit or dot belongs to the constant, so "-2 * t" needs no neg
    // node. In "a -1" sum has already eaten the minus, which makes it a subtraction.
    if (peek() == '-' && (std::isdigit(static_cast<unsigned char>(peek(1))) || peek(1) == '.'))
      return postfix(number());
    if (eat('-')) {
      Result a = unary();
      if (!a) return a;
      return node("neg", {*a});
    }
    if (peek() == '!' && peek(1) != '=') {
      ++pos_;
      Result a = unary();
      if (!a) return a;
      return node("not", {*a});
    }
    return postfix(primary());
  }
  // Binds tighter than the unary operators, so "-v.x" negates the component. Swizzles may follow
  // one another: ".zyx.x" picks z.
  Result postfix(Result a) {
    while (a) {
      skip();
      const char c = peek();
      if (c != '.' && c != ':') break;
      ++pos_;
      std::vector<std::int32_t> idx;
      while (true) {
        const char s = peek();
        const int k = s == 'x' || s == 'r' ? 0 : s == 'y' || s == 'g' ? 1 : s == 'z' || s == 'b' ? 2
                    : s == 'w' || s == 'a' ? 3 : -1;
        if (k < 0) break;
        idx.push_back(k);
        ++pos_;
      }
      if (idx.empty() || idx.size() > 4) return fail("bad swizzle");
      const std::string op = std::string(c == ':' ? "iswizzle" : "swizzle") + std::to_string(idx.size());
      Value v = idx.size() == 1 ? Value::of_int(idx[0])
              : idx.size() == 2 ? Value::of_int2({idx[0], idx[1]})
              : idx.size() == 3 ? Value::of_int3({idx[0], idx[1], idx[2]})
                                : Value::of_int4({idx[0], idx[1], idx[2], idx[3]});
      a = node(op, {*a}, v);
    }
    return a;
  }

  std::expected<double, std::string> literal() {
    skip();
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    while (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '.' || peek() == 'e' ||
           ((peek() == '-' || peek() == '+') && (text_[pos_ - 1] == 'e')))
      ++pos_;
    double v = 0;
    const auto r = std::from_chars(text_.data() + start, text_.data() + pos_, v);
    // The loop above gathers loosely, so the whole run must also parse: "1.2.3" stops at its
    // second dot and is refused.
    if (r.ec != std::errc() || r.ptr != text_.data() + pos_) return fail("bad number");
    return v;
  }
  Result number() {
    auto v = literal();
    if (!v) return std::unexpected(v.error());
    if (peek() == 'i') {
      ++pos_;
      return node("const_int1", {}, Value::of_int(static_cast<std::int32_t>(*v)));
    }
    return node("const_float1", {}, Value::of_float(static_cast<float>(*v)));
  }

  std::expected<std::vector<std::uint32_t>, std::string> arguments() {
    std::vector<std::uint32_t> args;
    if (!eat('(')) return fail("expected `(`");
    if (eat(')')) return args;
    while (true) {
      Result a = expr();
      if (!a) return std::unexpected(a.error());
      args.push_back(*a);
      if (eat(')')) return args;
      if (!eat(',')) return fail("expected `,` or `)`");
    }
  }

  Result vector_constant(char kind, int n) {
    if (!eat('(')) return fail("expected `(`");
    std::vector<double> v;
    while (true) {
      auto x = literal();
      if (!x) return std::unexpected(x.error());
      v.push_back(*x);
      if (eat(')')) break;
      if (!eat(',')) return fail("expected `,` or `)`");
    }
    // One number fills all components, so f3(1) is (1, 1, 1). The count is checked before the
    // padding to four, which only lets the four-part arrays below be filled for any n.
    if (v.size() == 1) v.assign(static_cast<std::size_t>(n), v[0]);
    if (v.size() != static_cast<std::size_t>(n)) return fail("wrong number of components");
    v.resize(4, 0.0);
    if (kind == 'f') {
      const Float4 f{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                     static_cast<float>(v[3])};
      Value val = n == 2 ? Value::of_float2({f[0], f[1]}) : n == 3 ? Value::of_float3({f[0], f[1], f[2]})
                                                                  : Value::of_float4(f);
      return node("const_float" + std::to_string(n), {}, val);
    }
    const Int4 i{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                 static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3])};
    Value val = n == 2 ? Value::of_int2({i[0], i[1]}) : n == 3 ? Value::of_int3({i[0], i[1], i[2]})
                                                              : Value::of_int4(i);
    return node("const_int" + std::to_string(n), {}, val);
  }

  // vecN(a, b) is one node; more arguments nest from the left.
  Result build_vector(bool integer, std::vector<std::uint32_t> args, int n) {
    // vec4(a, b, c, d) becomes vector2(a, b), then vector3 of that and c, then vector4 of that and
    // d. With two parts, as in vec4(v, 1), the loop is skipped.
    const std::string prefix = integer ? "ivector" : "vector";
    if (args.size() < 2) return fail("a vector needs two or more parts");
    while (args.size() > 2) {
      // The first two parts make a vector of their own, whose size leaves
      // one component for each part still to come.
      const int size = n - static_cast<int>(args.size()) + 2;
      const std::uint32_t head = node(prefix + std::to_string(size), {args[0], args[1]});
      args.erase(args.begin());
      args[0] = head;
    }
    return node(prefix + std::to_string(n), {args[0], args[1]});
  }

  Result primary() {
    skip();
    const char c = peek();
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return number();
    if (c == '(') {
      ++pos_;
      Result a = expr();
      if (a && !eat(')')) return fail("expected `)`");
      return a;
    }
    if (c == '@') {
      ++pos_;
      // The path is taken as it stands up to "(", not as an identifier, because function names may
      // hold brackets, commas and dashes, as in "[0,1]_to_[0,1,0]".
      const std::size_t start = pos_;
      while (peek() != '(' && peek() != '\0') ++pos_;
      const std::string path(text_.substr(start, pos_ - start));
      auto signature = lookup_(path);
      if (!signature) return fail("no function `" + path + "`");
      const std::vector<GraphPort>* ports = &signature->inputs;
      auto args = arguments();
      if (!args) return std::unexpected(args.error());
      if (args->size() != ports->size()) return fail("`" + path + "` takes " + std::to_string(ports->size()) + " inputs");
      const std::uint32_t id = node("instance", *args);
      // The arguments are parsed before the instance node is added, so nested calls have their
      // nodes already and the last node is this one. No node may be added while this reference is
      // in use.
      FunctionNode& n = graph_.nodes.back();
      n.instance = GraphInstance{};
      n.instance->graph = "Functions/" + path;
      n.instance->inputs = *ports;
      n.instance->outputs = {GraphPort{"output", signature->result}};
      return id;
    }
    const std::string name = identifier();
    if (name.empty()) return fail("expected an expression");
    if (name == "true" || name == "false") return node("const_bool", {}, Value::of_bool(name == "true"));
    skip();
    // Only a name without "(" is a variable, so an input may share an operation's name: in
    // "min(max(input, min), max)" the inner min and the last max are inputs. Bindings are looked
    // up first and hide inputs of the same name.
    if (peek() != '(') {
      if (auto it = lets_.find(name); it != lets_.end()) return it->second;
      if (auto it = reads_.find(name); it != reads_.end()) return it->second;
      for (const DslInput& in : inputs_) {
        if (in.identifier != name) continue;
        auto type = TypeCode::from_code(in.type_code);
        if (!type) return fail("bad input type");
        const std::uint32_t id = node(getter_operation(*type), {}, Value::of_text(name));
        // Later reads of this name return the same getter node.
        reads_[name] = id;
        return id;
      }
      // A system variable not given as an input is read as a float.
      if (name.starts_with('$')) return reads_[name] = node("get_float1", {}, Value::of_text(name));
      return fail("unknown name `" + name + "`");
    }
    if (name.size() == 2 && (name[0] == 'f' || name[0] == 'i') && name[1] >= '2' && name[1] <= '4')
      return vector_constant(name[0], name[1] - '0');
    auto args = arguments();
    if (!args) return std::unexpected(args.error());
    if (name.starts_with("vec") || name.starts_with("ivec")) {
      const bool integer = name[0] == 'i';
      return build_vector(integer, *args, name.back() - '0');
    }
    std::string op = name == "scale" ? "mulscalar" : name == "if" ? "ifelse" : name == "seq" ? "sequence" : name;
    // samplelum1(pos), samplecol2(pos)...: the sampler of input image n;
    // samplelum1n(pos) takes the nearest pixel instead of a bilinear mix.
    std::optional<Value> sampler;
    if ((op.starts_with("samplelum") || op.starts_with("samplecol")) && op.size() >= 10 && op.size() <= 11 &&
        op[9] >= '0' && op[9] <= '9' && (op.size() == 10 || op[10] == 'n')) {
      // The pair is the image number and 1 for bilinear or 0 for nearest: samplelum1 gives (1, 1),
      // samplecol2n gives (2, 0). Plain samplelum has no digit and carries no value.
      sampler = Value::of_int2({op[9] - '0', op.size() == 10 ? 1 : 0});
      op.resize(9);
    }
    const FunctionOperation* desc = find_function_operation(op);
    if (desc == nullptr) return fail("unknown operation `" + name + "`");
    // Checked here so that a wrong argument count is reported with its position in the text.
    if (args->size() != desc->inputs.size()) return fail("`" + name + "` takes " + std::to_string(desc->inputs.size()) + " inputs");
    return node(op, *args, std::move(sampler));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  const std::vector<DslInput>& inputs_;
  const DslSignatureLookup& lookup_;
  FunctionGraph graph_;
  std::map<std::string, std::uint32_t, std::less<>> lets_;
  std::map<std::string, std::uint32_t, std::less<>> reads_;
};

}  // namespace

std::expected<FunctionGraph, std::string> compile_function_dsl(std::string_view body,
                                                               const std::vector<DslInput>& inputs,
                                                               const DslSignatureLookup& lookup) {
  return DslCompiler(body, inputs, lookup).run();
}

}  // namespace olv
