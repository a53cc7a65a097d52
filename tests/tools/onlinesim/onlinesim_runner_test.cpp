// The test helper that runs the online service double: start, one exchange, record, stop.
#include "tests/tools/onlinesim/onlinesim_runner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace {

// Sends raw bytes to the service and reads until it closes; empty when it cannot connect.
std::string talk(int port, const std::string &request)
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return {};
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buf[1024];
        ssize_t n;
        while ((n = ::recv(s, buf, sizeof buf, 0)) > 0)
            reply.append(buf, static_cast<size_t>(n));
    }
    ::close(s);
    return reply;
}

std::string post(const std::string &path, const std::string &body)
{
    return "POST " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent:LUDNET.Httpac/1.0\r\n"
           "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(OnlinesimRunner, StartsAnswersRecordsAndStops)
{
    onlinesim_runner sim;
    ASSERT_TRUE(sim.start(onlinesim_runner::scenario_path("default.json"), "requests.jsonl")) << sim.error();
    ASSERT_GT(sim.port(), 0);
    EXPECT_EQ(sim.base_url(), "http://127.0.0.1:" + std::to_string(sim.port()));

    const std::string doc = "<call srcid=\"CAB1\" model=\"J42:J:A:A\">"
                            "<numbering method=\"assign\" label=\"cardv1\" format=\"card16m10\"/></call>";
    std::string reply = talk(sim.port(), post("/numbering/", doc));
    EXPECT_EQ(reply.compare(0, 17, "HTTP/1.0 200 OK\r\n"), 0) << reply;
    EXPECT_NE(reply.find("<numbering number=\""), std::string::npos) << reply;

    std::vector<std::string> rec = sim.records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(onlinesim_runner::json_string(rec[0], "path"), "/numbering/");
    EXPECT_EQ(onlinesim_runner::json_string(rec[0], "body"), doc);
    EXPECT_EQ(onlinesim_runner::json_string(rec[0], "srcid"), "CAB1");
    EXPECT_EQ(onlinesim_runner::json_number(rec[0], "answer_status"), 200);
    EXPECT_EQ(onlinesim_runner::json_number(rec[0], "rule"), -1);

    int port = sim.port();
    sim.stop();
    EXPECT_FALSE(sim.running());
    EXPECT_EQ(talk(port, post("/numbering/", doc)), "");
    sim.stop();
}

// The shared cipher vector, read as the client's tests read it.
std::string vector_field(const std::string &name)
{
    std::ifstream in(onlinesim_runner::fixture_vector_file());
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, name.size() + 1, name + "=") == 0)
            return line.substr(name.size() + 1);
    return {};
}

std::string unhex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

TEST(OnlinesimRunner, TheServiceDeciphersTheSharedVector)
{
    onlinesim_runner sim;
    ASSERT_TRUE(sim.start({}, "vector.jsonl")) << sim.error();
    std::string body = unhex(vector_field("cipher"));
    ASSERT_FALSE(body.empty());
    std::string request = "POST / HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent:LUDNET.Httpac/1.0\r\n"
                          "Content-length: " + std::to_string(body.size()) + "\r\n"
                          "X-Ludnet-Info: 1-" + vector_field("key_id") + "\r\n\r\n" + body;
    std::string reply = talk(sim.port(), request);
    EXPECT_EQ(reply.compare(0, 17, "HTTP/1.0 200 OK\r\n"), 0) << reply;
    EXPECT_NE(reply.find("\r\nX-Ludnet-Info: 1-"), std::string::npos);
    std::vector<std::string> rec = sim.records();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(onlinesim_runner::json_string(rec[0], "body"), vector_field("plain"));
    EXPECT_EQ(onlinesim_runner::json_number(rec[0], "cipher"), 1);
}

TEST(OnlinesimRunner, ABadScenarioFailsTheStartWithTheServicesReason)
{
    onlinesim_runner sim;
    EXPECT_FALSE(sim.start(onlinesim_runner::scenario_path("no_such_scenario.json")));
    EXPECT_NE(sim.error().find("no_such_scenario.json"), std::string::npos) << sim.error();
    EXPECT_FALSE(sim.running());
}

TEST(OnlinesimRunner, TwoServicesRunSideBySide)
{
    onlinesim_runner a, b;
    ASSERT_TRUE(a.start({})) << a.error();
    ASSERT_TRUE(b.start({})) << b.error();
    EXPECT_NE(a.port(), b.port());
    EXPECT_EQ(talk(b.port(), "GET /nothing HTTP/1.0\r\nHost: x\r\n\r\n").compare(0, 12, "HTTP/1.0 404"), 0);
}

TEST(JsonFields, StringsAreUnescapedAndMissingFieldsGiveDefaults)
{
    const std::string line = R"({"seq":3,"key_id":null,"body":"<a x=\"\u00a4\u00a2\"/>\n\\"})";
    EXPECT_EQ(onlinesim_runner::json_string(line, "body"), "<a x=\"\xa4\xa2\"/>\n\\");
    EXPECT_EQ(onlinesim_runner::json_string(line, "key_id"), "");
    EXPECT_EQ(onlinesim_runner::json_number(line, "seq"), 3);
    EXPECT_EQ(onlinesim_runner::json_number(line, "key_id", 7), 7);
    EXPECT_EQ(onlinesim_runner::json_number(line, "absent", 9), 9);
}

} // namespace
