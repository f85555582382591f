/*
 * Tests Application end to end through handleRequest. Each test builds an application with
 * ApplicationBuilder against a FakePlatform, usually with a ProbeService named "store". It then
 * sends JSON request text from a Caller and reads the Response that arrives through a
 * ResponseProbe. The fixture's request helper blocks in ResponseProbe::wait, so each call is
 * synchronous even when a service answers on another thread. The checks cover parse errors,
 * admission by the compiled permission set before arguments are checked, routing of
 * "service.operation" commands, exactly one reply per request, build failures, and the script,
 * dropped-path, exit and in-order threading hooks.
 */
#include "host/framework/application.h"
#include "host/framework/page_json.h"
#include "host/permissions/admission.h"
#include "tests/host/framework/fake_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lumetra::framework {
namespace {

using testing::errorOf;
using testing::FakePlatform;
using testing::jsonOf;
using testing::ResponseProbe;

const Caller kPage{"main", "app://localhost"};

// Stands in for a real service under the name "store": echoes its request,
// or misbehaves on request.
class ProbeService : public Service {
 public:
  // The name is matched against the part of `cmd` before the dot, so with the default name
  // "store.get" reaches this service with operation "get".
  explicit ProbeService(std::string name = "store", Threading threading = Threading::Concurrent)
      : m_name(std::move(name)), m_threading(threading) {}
  std::string_view name() const override { return m_name; }
  Threading threading() const override { return m_threading; }
  // A test sets initError to make build fail; the default nullopt lets initialisation succeed.
  std::optional<Error> initialize(ServiceContext&) override { return initError; }
  // Each of clear, reset, reload and values exercises one way a service can misbehave, and
  // TheResponderRunsExactlyOnce checks what the page gets back for each. Any other operation
  // echoes back what the service received.
  void handle(ServiceRequest request, Responder respond) override {
    // Counted before any branch, so even requests that throw or never answer are seen. Tests
    // assert 0 to prove refused or malformed requests never reached the service. The counter is
    // atomic because the test thread reads it while handle may run on another thread.
    ++handled;
    if (request.operation == "clear") {  // answers twice
      respond(jsonResponse("first"));
      respond(jsonResponse("second"));
    } else if (request.operation == "reset") {  // drops the responder
      return;
    } else if (request.operation == "reload") {
      throw std::runtime_error("boom");
    } else if (request.operation == "values") {  // echoes bytes that are not UTF-8
      // The bytes \xff and \xc0 are not valid UTF-8. The expected reply shows each one arriving as
      // its own U+FFFD.
      respond(Response::error("forbidden path: /b\xff\xc0.epub"));
    } else {
      // Echoes the operation, args and scopes so tests can read the routing directly. nlohmann
      // orders object keys, so the text always comes out as args, op, scopes.
      respond(jsonResponse({{"op", request.operation}, {"args", request.args}, {"scopes", request.scopes}}));
    }
  }
  std::string initScript() const override { return script; }
  // Keeps only the list from the latest call.
  void onDroppedPaths(const std::vector<std::string>& paths) override { dropped = paths; }
  void onExit() override {
    // Appends to a list shared by every service in a test, so the order of exits can be checked.
    // exitOrder must point to a live vector before exit is called.
    exitOrder->push_back(m_name);
    // Thrown after the name is recorded, so a test can check that one failing exit does not stop
    // the others.
    if (throwOnExit) throw std::runtime_error("exit failure");
  }

  std::optional<Error> initError;
  std::string script;
  std::vector<std::string> dropped;
  std::vector<std::string>* exitOrder = nullptr;
  bool throwOnExit = false;
  std::atomic<int> handled{0};

 private:
  std::string m_name;
  Threading m_threading;
};

// Every build in this file uses the compiled permission set together with the same application
// identifier.
ApplicationSettings settings() { return {permissions::compiledPermissionSet(), "com.example.test"}; }

class ApplicationTest : public ::testing::Test {
 protected:
  // Ownership of the service moves into the builder, so a raw pointer is kept first. It stays
  // valid as long as app lives.
  void SetUp() override {
    auto service = std::make_unique<ProbeService>();
    probe = service.get();
    service->exitOrder = &exitOrder;
    ApplicationBuilder builder;
    builder.registerService(std::move(service));
    auto built = std::move(builder).build(settings(), platform);
    // If this ASSERT fails it ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(built.ok()) << built.error();
    app = std::move(*built);
  }

  // Waits up to 5 s for the reply and returns the first one. A missing reply comes back as an
  // error text instead of hanging the test.
  Response request(std::string_view json, const Caller& caller = kPage) {
    ResponseProbe responses;
    app->handleRequest(json, caller, responses.responder());
    Response response = responses.wait();
    return response;
  }

  // Members are destroyed in reverse order of declaration. So app goes first, while exitOrder
  // (which its service points into) and the platform it was built against are still alive.
  FakePlatform platform;
  ProbeService* probe = nullptr;
  std::vector<std::string> exitOrder;
  std::unique_ptr<Application> app;
};

// A store.set request whose value is `levels` arrays deep, the request object included.
std::string nestedRequest(int levels) {
  // For example, levels 4 gives inner 2 and the text {"cmd":"store.set","args":{"value":[[]]}}.
  // That is four levels counting the request object, args and the two arrays.
  int inner = levels - 2;  // the request object and its `args`
  return R"({"cmd":"store.set","args":{"value":)" + std::string(inner, '[') + std::string(inner, ']') + "}}";
}

TEST_F(ApplicationTest, RoutesAnAdmittedRequestWithItsArgumentsAndScopes) {
  EXPECT_EQ(jsonOf(request(R"({"cmd":"store.get","args":{"path":"a.json","key":"k"}})")),
            R"({"args":{"key":"k","path":"a.json"},"op":"get","scopes":[]})");
  EXPECT_EQ(jsonOf(request(R"({"cmd":"store.keys"})")), R"({"args":{},"op":"keys","scopes":[]})");
  // A null `args` is treated like a missing one and reaches the service as an empty object.
  EXPECT_EQ(jsonOf(request(R"({"cmd":"store.keys","args":null})")), R"({"args":{},"op":"keys","scopes":[]})");
  // A request nested exactly kMaxJsonDepth levels deep is still accepted and reaches the service.
  EXPECT_NE(jsonOf(request(nestedRequest(kMaxJsonDepth))).find(R"("op":"set")"), std::string::npos);
}

TEST_F(ApplicationTest, MalformedRequestsGetAClearError) {
  struct Case {
    std::string request;
    const char* error;
  };
  const Case cases[] = {
      {"", "invalid request: not a JSON text"},
      {"{not json", "invalid request: not a JSON text"},
      {"\"store.get\"", "invalid request: not a JSON object"},
      {"[1,2]", "invalid request: not a JSON object"},
      {R"({"args":{}})", "invalid request: missing `cmd`"},
      {R"({"cmd":42})", "invalid request: `cmd` must be a string"},
      {R"({"cmd":null})", "invalid request: `cmd` must be a string"},
      {R"({"cmd":"store.get","args":[1]})", "invalid request: `args` of command `store.get` must be an object"},
      {R"({"cmd":"store.get","args":"x"})", "invalid request: `args` of command `store.get` must be an object"},
      // Copying or printing a value this deep would overflow the worker's stack.
      {nestedRequest(kMaxJsonDepth + 1), "invalid request: nested deeper than 512 levels"},
      {nestedRequest(200000), "invalid request: nested deeper than 512 levels"},
  };
  // The request text is cut to 80 characters so that a failure on the 200000-level case prints a
  // readable message.
  for (const Case& c : cases) EXPECT_EQ(errorOf(request(c.request)), c.error) << c.request.substr(0, 80);
  // No malformed request, however deep, may reach the service.
  EXPECT_EQ(probe->handled, 0);
}

TEST_F(ApplicationTest, RefusesEverythingTheGrantTableDoesNotAdmit) {
  struct Case {
    const char* cmd;
    Caller caller;
  };
  const Case cases[] = {
      {"event.listen", kPage},
      {"window.setTitle", kPage},
      {"path.resolveDirectory", kPage},
      {"fs.writeFile", kPage},
      {"fs.readTextFile", kPage},
      {"fs.exists", kPage},
      {"store", kPage},
      {"", kPage},
      {"STORE.GET", kPage},
      {"store.get", {"other", "app://localhost"}},
      {"store.get", {"", "app://localhost"}},
      {"store.get", {"Main", "app://localhost"}},
      {"store.get", {"main", "https://example.com"}},
      {"store.get", {"main", "app://localhost.example.com"}},
      {"store.get", {"main", ""}},
  };
  for (const Case& c : cases) {
    // The args are always a valid object, so the only possible reason for refusal is admission.
    // The cases include a label differing only in case and a host that merely begins with
    // "localhost".
    std::string json = nlohmann::json{{"cmd", c.cmd}, {"args", {{"path", "a.json"}}}}.dump();
    EXPECT_EQ(errorOf(request(json, c.caller)), std::string("Command ") + c.cmd + " not allowed by ACL")
        << c.cmd << " from " << c.caller.windowLabel << " at " << c.caller.origin;
  }
  EXPECT_EQ(probe->handled, 0);
}

TEST_F(ApplicationTest, AdmissionComesBeforeTheArgumentsAreLookedAt) {
  // Args [1] would fail the object check. Getting the ACL text instead proves that admission runs
  // first.
  EXPECT_EQ(errorOf(request(R"({"cmd":"fs.remove","args":[1]})")), "Command fs.remove not allowed by ACL");
}

TEST_F(ApplicationTest, AGrantedOperationOfAnUnregisteredServiceIsAnError) {
  // dialog.open is in the grant table, but the fixture registers only "store", so routing fails
  // after admission succeeds.
  EXPECT_EQ(errorOf(request(R"({"cmd":"dialog.open","args":{}})")),
            "no service is registered for command `dialog.open`");
}

TEST_F(ApplicationTest, TheResponderRunsExactlyOnce) {
  struct Case {
    const char* request;
    const char* reply;  // the JSON text, or the error text
  };
  const Case cases[] = {
      {R"({"cmd":"store.clear","args":{}})", "\"first\""},                          // the service answers twice
      {R"({"cmd":"store.reset","args":{}})", "the request ended without a reply"},  // it never answers
      {R"({"cmd":"store.reload","args":{}})", "internal error: boom"},              // it throws
      {R"({"cmd":"store.values","args":{}})", "forbidden path: /b\xef\xbf\xbd\xef\xbf\xbd.epub"},  // valid UTF-8
      {R"({"cmd":"nope"})", "Command nope not allowed by ACL"},
      {"{", "invalid request: not a JSON text"},
  };
  for (const Case& c : cases) {
    ResponseProbe responses;
    app->handleRequest(c.request, kPage, responses.responder());
    Response first = responses.wait();
    // Give a late second call the chance to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(responses.count(), 1u) << c.request;
    // Errors are compared by their text and everything else by its JSON, so one expected string
    // per case is enough.
    std::string reply = std::holds_alternative<Error>(first.value) ? errorOf(first) : jsonOf(first);
    EXPECT_EQ(reply, c.reply) << c.request;
  }
}

TEST(ApplicationBuild, FailsOnATwiceRegisteredServiceOrAFailedInitialisation) {
  FakePlatform platform;
  {
    ApplicationBuilder builder;
    builder.registerService(std::make_unique<ProbeService>("store"));
    builder.registerService(std::make_unique<ProbeService>("store"));
    auto built = std::move(builder).build(settings(), platform);
    ASSERT_FALSE(built.ok());
    // The duplicate name is reported at build time, not when the second service is registered.
    EXPECT_EQ(built.error(), "service registered twice: store");
  }
  {
    auto service = std::make_unique<ProbeService>("fs");
    service->initError = Error{"no folder"};
    ApplicationBuilder builder;
    builder.registerService(std::move(service));
    auto built = std::move(builder).build(settings(), platform);
    ASSERT_FALSE(built.ok());
    // The service's own error text is wrapped with the name of the service that failed.
    EXPECT_EQ(built.error(), "failed to initialise service fs: no folder");
  }
}

// The services are registered in the order store, dialog, fs. The checks show that initScripts
// keeps that order and leaves out store's empty script. They also show that fs.readFile is
// admitted with scope 1, that fs receives the dropped paths, and that exit visits all three
// services in registration order even though store throws.
TEST(ApplicationBuild, PassesScopesScriptsDropsAndTheExitEventToTheServices) {
  FakePlatform platform;
  std::vector<std::string> exitOrder;
  auto store = std::make_unique<ProbeService>("store");
  auto fs = std::make_unique<ProbeService>("fs");
  auto dialog = std::make_unique<ProbeService>("dialog");
  ProbeService* fsProbe = fs.get();
  store->exitOrder = fs->exitOrder = dialog->exitOrder = &exitOrder;
  store->throwOnExit = true;
  dialog->script = "window.one = 1;";
  fs->script = "window.two = 2;";
  ApplicationBuilder builder;
  builder.registerService(std::move(store));
  builder.registerService(std::move(dialog));
  builder.registerService(std::move(fs));
  auto built = std::move(builder).build(settings(), platform);
  ASSERT_TRUE(built.ok());
  Application& app = **built;

  ResponseProbe responses;
  app.handleRequest(R"({"cmd":"fs.readFile","args":{"path":"x"}})", kPage, responses.responder());
  EXPECT_EQ(jsonOf(responses.wait()), R"({"args":{"path":"x"},"op":"readFile","scopes":[1]})");

  EXPECT_EQ(app.initScripts(), (std::vector<std::string>{"window.one = 1;", "window.two = 2;"}));
  app.addDroppedPaths({"/a", "/b"});
  EXPECT_EQ(fsProbe->dropped, (std::vector<std::string>{"/a", "/b"}));
  app.exit();  // the store's failure does not stop the others
  EXPECT_EQ(exitOrder, (std::vector<std::string>{"store", "dialog", "fs"}));
}

// An in-order service sees its requests in the order they arrived.
class OrderService : public ProbeService {
 public:
  OrderService() : ProbeService("store", Threading::InOrder) {}
  void handle(ServiceRequest request, Responder respond) override {
    // Sleeps 0, 200 or 400 µs depending on n mod 3, so in any concurrent run later requests could
    // overtake earlier ones. The seen list equals arrival order only if the InOrder service runs
    // one request at a time in order.
    std::this_thread::sleep_for(std::chrono::microseconds(request.args["n"].get<int>() % 3 * 200));
    {
      // seen is written on the service's thread and read by the test, hence the lock.
      std::lock_guard lock(mutex);
      seen.push_back(request.args["n"].get<int>());
    }
    respond(jsonResponse(nullptr));
  }
  std::mutex mutex;
  std::vector<int> seen;
};

TEST(ApplicationBuild, RunsAnInOrderServiceInArrivalOrder) {
  FakePlatform platform;
  auto service = std::make_unique<OrderService>();
  OrderService* order = service.get();
  ApplicationBuilder builder;
  builder.registerService(std::move(service));
  auto built = std::move(builder).build(settings(), platform);
  ASSERT_TRUE(built.ok());
  // Each responder captures a pointer to its probe, so the probes live on the heap. That keeps
  // them in place while the vector grows.
  std::vector<std::unique_ptr<ResponseProbe>> probes;
  for (int n = 0; n < 30; ++n) {
    probes.push_back(std::make_unique<ResponseProbe>());
    (*built)->handleRequest(nlohmann::json{{"cmd", "store.set"}, {"args", {{"n", n}}}}.dump(), kPage,
                            probes.back()->responder());
  }
  // All 30 requests are sent before any reply is awaited, so they queue up together.
  for (auto& probe : probes) probe->wait();
  std::vector<int> expected(30);
  for (int n = 0; n < 30; ++n) expected[n] = n;
  EXPECT_EQ(order->seen, expected);
}

}  // namespace
}  // namespace lumetra::framework
