// The HTTP client against servers the tests start on 127.0.0.1, reached through the prefix's hosts file
// and port map: the request on the wire, answers good and broken, relocations, and time-outs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "platform/wsock32/WinSock.h"
#include "tests/net/HttpTestSupport.h"

using namespace net;

namespace {


struct TOutcome {
    int Code = 0;  // 0: Get returned
    std::string Message;
    std::string Body;
};

TOutcome Fetch(THttpClient& http, const AnsiString& url)
{
    TOutcome outcome;
    rtl::TMemoryStream body;
    http.SetURL(url);
    http.ReceiveStream = &body;
    try {
        http.Get();
    } catch (const EHttpException& e) {
        outcome.Code = e.ErrorCode;
        outcome.Message = e.Message();
    }
    http.ReceiveStream = nullptr;
    outcome.Body.assign(reinterpret_cast<const char*>(body.Memory()), static_cast<size_t>(body.Size()));
    return outcome;
}

class HttpClientTest : public HttpPrefixTest {};

}  // namespace

TEST(HttpHelpersTest, UrlPartsDocumentNamesBase64AndDates)
{
    THttpUrlParts p;
    ParseURL("http://user:secret@host.test:8080/a?x=1", p);
    EXPECT_EQ(p.Scheme, "http");
    EXPECT_EQ(p.User, "user");
    EXPECT_EQ(p.Password, "secret");
    EXPECT_EQ(p.Host, "host.test");
    EXPECT_EQ(p.Port, "8080");
    EXPECT_EQ(p.Path, "/a?x=1");
    ParseURL("host.test", p);
    EXPECT_EQ(p.Host, "host.test");
    EXPECT_EQ(p.Path, "");
    ParseURL("host.test?q=/x", p);  // a "?" before the first "/" starts the path
    EXPECT_EQ(p.Host, "host.test");
    EXPECT_EQ(p.Path, "?q=/x");
    p = THttpUrlParts{};
    p.Path = "/a/b/c.html";
    ParseURL("./d.html", p);
    EXPECT_EQ(p.Path, "/a/b/d.html");
    p.Path = "/a/b/c.html";
    ParseURL("../../d.html", p);
    EXPECT_EQ(p.Path, "/d.html");

    EXPECT_EQ(EncodeBase64("user:secret"), "dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(EncodeBase64("ab"), "YWI=");
    EXPECT_EQ(EncodeBase64("abc"), "YWJj");
    EXPECT_EQ(EncodeBase64(""), "");
    // Day 2 of the count (1 January 1900) was a Monday.
    EXPECT_EQ(RFC1123Date(2.5), "Mon, 01 Jan 1900 12:00:00");
    EXPECT_EQ(RFC1123Date(36526.0), "Sat, 01 Jan 2000 00:00:00");
}

TEST_F(HttpClientTest, TheVersionRequestIsExactlyTheseBytesAndTheAnswerArrivesWhole)
{
    TLoopbackPeer server(Answer("HTTP/1.0 200 OK\r\nContent-Type: Text/Plain\r\nContent-Length: 16\n\r\n1.0.0.57\r\nnotes\r\n"));
    SendPort80To(server.Port());
    THttpClient http(nullptr);
    std::vector<THttpClientState> states;
    int done = 0;
    http.OnStateChange = [&](TObject*) { states.push_back(http.State()); };
    http.OnRequestDone = [&](TObject*, THttpRequest type, uint16_t error) {
        EXPECT_EQ(type, hrGet);
        EXPECT_EQ(error, 0);
        ++done;
    };
    TOutcome got = Fetch(http, "http://www.example.com/products/applications/scrivane/version.txt");
    EXPECT_EQ(got.Code, 0) << got.Message;
    EXPECT_EQ(server.Received(), VersionRequest);
    EXPECT_EQ(got.Body, "1.0.0.57\r\nnotes\r\n");
    EXPECT_EQ(http.StatusCode(), 200);
    EXPECT_EQ(http.ReasonPhrase(), "OK");
    EXPECT_EQ(http.ContentLength(), 16);
    EXPECT_EQ(http.ContentType(), "text/plain");
    EXPECT_EQ(http.DocumentName(), "version.txt");
    EXPECT_EQ(http.HeaderLines().Count(), 3);
    EXPECT_EQ(states, (std::vector<THttpClientState>{hcsNotConnected, hcsDnsLookup, hcsDnsLookupDone, hcsConnected,
                                                     hcsWaitingHeader, hcsWaitingBody, hcsReady}));
    EXPECT_TRUE(LoopUntil([&] { return done == 1; }));
}

TEST_F(HttpClientTest, HostLineWithoutPortAuthorizationFromTheUrlAndABodyEndedByTheClose)
{
    TLoopbackPeer server(Answer("HTTP/1.1 200 OK\r\n\r\nno length, ended by the close"));
    setenv("SCRIVANE_PORT_MAP", ("8080=" + std::to_string(server.Port())).c_str(), 1);
    THttpClient http(nullptr);
    TOutcome got = Fetch(http, "http://me:pw@www.example.com:8080/");
    EXPECT_EQ(got.Code, 0) << got.Message;
    EXPECT_EQ(got.Body, "no length, ended by the close");
    EXPECT_EQ(http.DocumentName(), "document.htm");
    EXPECT_EQ(http.Username(), "me");
    EXPECT_EQ(server.Received(), "GET / HTTP/1.0\r\n"
                                 "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                                 "User-Agent: Mozilla/3.0 (compatible)\r\n"
                                 "Host: www.example.com\r\n"
                                 "Authorization: Basic bWU6cHc=\r\n"
                                 "\r\n");
}

TEST_F(HttpClientTest, AFailedStatusRaisesWithItsReasonAndTheClientIsReadyAgain)
{
    TLoopbackPeer server(Answer("HTTP/1.0 404 Not Found\r\nContent-Length: 5\r\n\r\ngone."));
    SendPort80To(server.Port());
    THttpClient http(nullptr);
    TOutcome got = Fetch(http, "http://www.example.com/x");
    EXPECT_EQ(got.Code, 404);
    EXPECT_EQ(got.Message, "Not Found");
    EXPECT_EQ(http.State(), hcsReady);
    got = Fetch(http, "http://www.example.com/x");  // a second request is not "busy"
    EXPECT_EQ(got.Code, 404);
}

TEST_F(HttpClientTest, ContentLengthZeroEndsAtTheBlankLineEvenWithARelocationOrAnOpenConnection)
{
    TLoopbackPeer server([](int fd, TLoopbackPeer& peer) {
        if (ReadRequest(fd, peer).empty())
            return;
        TLoopbackPeer::SendAll(fd, "HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n");
        peer.WaitForClientClose(fd);
    });
    SendPort80To(server.Port());
    THttpClient http(nullptr);
    int relocations = 0;
    http.OnLocationChange = [&](TObject*) { ++relocations; };
    auto start = std::chrono::steady_clock::now();
    TOutcome got = Fetch(http, "http://www.example.com/file.txt");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(got.Code, 0) << got.Message;
    EXPECT_EQ(http.StatusCode(), 302);
    EXPECT_EQ(relocations, 0);
    EXPECT_EQ(got.Body, "");
}

TEST_F(HttpClientTest, ARelocationIsFollowedOnANewConnectionAndEndlessOnesAreCut)
{
    std::atomic<int> requests{0};
    TLoopbackPeer server([&](int fd, TLoopbackPeer& peer) {
        std::string request = ReadRequest(fd, peer);
        if (request.empty())
            return;
        ++requests;
        if (request.rfind("GET /new ", 0) == 0)
            TLoopbackPeer::SendAll(fd, "HTTP/1.0 200 OK\r\n\r\narrived");
        else if (request.rfind("GET /loop ", 0) == 0)
            TLoopbackPeer::SendAll(fd, "HTTP/1.0 302 Found\r\nLocation: /loop\r\nContent-Length: 3\r\n\r\nabc");
        else if (request.rfind("GET /nowhere ", 0) == 0)
            TLoopbackPeer::SendAll(fd, "HTTP/1.0 302 Found\r\nLocation: http://:81/x\r\nContent-Length: 1\r\n\r\nx");
        else if (request.rfind("GET /tls ", 0) == 0)
            TLoopbackPeer::SendAll(fd, "HTTP/1.0 301 Moved\r\nLocation: https://www.example.com/\r\nContent-Length: 3\r\n\r\nabc");
        else
            TLoopbackPeer::SendAll(fd, "HTTP/1.0 302 Found\r\nLocation: /new\r\nContent-Length: 10\r\n\r\n0123456789");
    });
    SendPort80To(server.Port());
    THttpClient http(nullptr);
    int relocations = 0;
    http.OnLocationChange = [&](TObject*) { ++relocations; };

    TOutcome got = Fetch(http, "http://www.example.com/old");
    EXPECT_EQ(got.Code, 0) << got.Message;
    EXPECT_EQ(got.Body, "arrived");
    EXPECT_EQ(relocations, 1);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(http.Location(), "http://www.example.com/new");

    requests = 0;
    http.SetMaxRelocations(3);
    got = Fetch(http, "http://www.example.com/loop");
    EXPECT_EQ(got.Code, 404);
    EXPECT_EQ(got.Message, "too many relocations");
    EXPECT_EQ(requests, 4);

    // Only plain HTTP can be fetched: the relocation ends the request instead of going to port 80 again.
    requests = 0;
    got = Fetch(http, "http://www.example.com/tls");
    EXPECT_EQ(got.Code, 404);
    EXPECT_EQ(got.Message, "can't follow relocation to https://www.example.com/");
    EXPECT_EQ(requests, 1);

    requests = 0;
    // A relocation to a port where nothing listens.
    setenv("SCRIVANE_PORT_MAP",
           ("80=" + std::to_string(server.Port()) + ",81=" + std::to_string(TLoopbackPeer::ClosedPort())).c_str(), 1);
    got = Fetch(http, "http://www.example.com/nowhere");
    EXPECT_EQ(got.Code, 404);
    EXPECT_EQ(got.Message, "Connection refused (Error #10061)");
    EXPECT_EQ(requests, 1);
}

TEST_F(HttpClientTest, BrokenAnswersEndWithAnErrorInsteadOfHangingOrPassing)
{
    struct TCase {
        const char* Name;
        std::string Answer;
        std::string Message;
    };
    const std::vector<TCase> cases = {
        {"no status line", "Content-Type: text/plain\r\n\r\nbody", "answer without a status line"},
        {"not HTTP at all", "hello\r\n\r\n", "answer without a status line"},
        {"nothing", "", "answer without a status line"},
        {"bad status number", "HTTP/1.0 2x0 OK\r\n\r\n", "malformed status line: HTTP/1.0 2x0 OK"},
        {"header line without colon", "HTTP/1.0 200 OK\r\nthis is no field\r\n\r\nbody",
         "malformed header line: this is no field"},
        {"bad length", "HTTP/1.0 200 OK\r\nContent-Length: lots\r\n\r\nbody", "malformed header line: Content-Length: lots"},
        {"short body", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this", "document shorter than its Content-Length"},
        {"header cut off", "HTTP/1.0 200 OK\r\nContent-Le", "answer ended inside its header"},
        {"endless line", "HTTP/1.0 200 OK\r\nX: " + std::string(9000, 'x'), "HTTP line too long"},
        {"body too large", "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'b'), "document too large"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoopbackPeer server(Answer(c.Answer));
        SendPort80To(server.Port());
        THttpClient http(nullptr);
        http.SetMaxBodySize(4096);
        auto start = std::chrono::steady_clock::now();
        TOutcome got = Fetch(http, "http://www.example.com/v.txt");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(got.Code, 404);
        EXPECT_EQ(got.Message, c.Message);
        EXPECT_EQ(http.State(), hcsReady);
        EXPECT_LE(got.Body.size(), 4096u);
    }
}

TEST_F(HttpClientTest, ASilentServerAMissingHostAndRefusalsEndTheRequestInTime)
{
    TLoopbackPeer silent([](int fd, TLoopbackPeer& peer) {
        ReadRequest(fd, peer);
        peer.WaitForClientClose(fd, 5000);
    });
    SendPort80To(silent.Port());
    THttpClient http(nullptr);
    http.SetResponseTimeout(300);
    auto start = std::chrono::steady_clock::now();
    TOutcome got = Fetch(http, "http://www.example.com/v.txt");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(250));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(got.Code, 404);
    EXPECT_NE(got.Message.find("(Error #10060)"), std::string::npos) << got.Message;
    EXPECT_EQ(http.RequestError(), 10060);

    got = Fetch(http, "http:///v.txt");
    EXPECT_EQ(got.Code, 404);
    EXPECT_EQ(got.Message, "DNS lookup: invalid host name.");

    SendPort80To(TLoopbackPeer::ClosedPort());
    got = Fetch(http, "http://www.example.com/v.txt");
    EXPECT_EQ(got.Code, 404);
    EXPECT_NE(got.Message.find("(Error #10061)"), std::string::npos) << got.Message;
}

TEST_F(HttpClientTest, AServerThatTricklesIsTimedOutForTheWholeAnswer)
{
    // The header at once, then one byte every 50 ms: every byte comes well within the time-out, the whole
    // answer (5 s) does not.
    TLoopbackPeer trickler([](int fd, TLoopbackPeer& peer) {
        if (ReadRequest(fd, peer).empty() || !TLoopbackPeer::SendAll(fd, "HTTP/1.0 200 OK\r\n\r\n"))
            return;
        for (int i = 0; i < 100 && !peer.Stopping(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!TLoopbackPeer::SendAll(fd, "x"))
                return;
        }
    });
    SendPort80To(trickler.Port());
    THttpClient http(nullptr);
    http.SetResponseTimeout(600);
    auto start = std::chrono::steady_clock::now();
    TOutcome got = Fetch(http, "http://www.example.com/v.txt");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(550));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(got.Code, 404);
    EXPECT_EQ(http.RequestError(), 10060);
    EXPECT_LT(got.Body.size(), 100u);
    EXPECT_EQ(http.State(), hcsReady);
}

TEST_F(HttpClientTest, ARelocationToAGarbledHostEndsAtOnceAndLeavesNoLookupBehind)
{
    std::string location;
    TLoopbackPeer server([&](int fd, TLoopbackPeer& peer) {
        if (!ReadRequest(fd, peer).empty())
            TLoopbackPeer::SendAll(fd, "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 1\r\n\r\nx");
    });
    SendPort80To(server.Port());
    for (const char* garbled : {"http://www.exa mple.com/x", "http://%zz%/x", "http://a..b/x"}) {
        SCOPED_TRACE(garbled);
        location = garbled;
        const int asked = win::WinSockResolverLookups();
        {
            THttpClient http(nullptr);
            http.SetConnectTimeout(300);  // shorter than any resolver asked about such a name
            const TOutcome got = Fetch(http, "http://www.example.com/old");
            EXPECT_EQ(got.Code, 404);
            EXPECT_EQ(got.Message, "can't resolve hostname to IP address");
        }
        // Nothing of the request is left running once the client is gone: such a name is never put to the
        // host's resolver, whose answer could take longer than the client lives.
        EXPECT_EQ(win::WinSockResolverLookups(), asked);
        EXPECT_EQ(win::WinSockLookupThreads(), 0);
    }
}

TEST_F(HttpClientTest, ASecondRequestWhileOneRunsIsBusy)
{
    TLoopbackPeer server(Answer("HTTP/1.0 200 OK\r\n\r\nx"));
    SendPort80To(server.Port());
    THttpClient http(nullptr);
    int busy = 0;
    http.OnHeaderBegin = [&](TObject*) {
        try {
            http.Get();
        } catch (const EHttpException& e) {
            EXPECT_EQ(e.Message(), "HTTP component is busy");
            busy = e.ErrorCode;
        }
    };
    TOutcome got = Fetch(http, "http://www.example.com/v.txt");
    EXPECT_EQ(got.Code, 0) << got.Message;
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(got.Body, "x");
}

// ---- hostile answers: each ends in time, within bounded memory, and is never taken for a result

namespace {

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

TEST_F(HttpClientTest, AnEndlessHeaderFailsAtOnceWithinBoundedMemoryAndTheLoopGoesOn)
{
    TLoopbackPeer server(EndlessHeader());
    SendPort80To(server.Port());
    THttpClient http(nullptr);
    http.SetResponseTimeout(3000);
    TLoopGapWatch loop;
    const long rssBefore = PeakRssKiB();
    const auto start = std::chrono::steady_clock::now();
    const TOutcome got = Fetch(http, "http://www.example.com/v.txt");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_LT(loop.Longest(), std::chrono::milliseconds(250));
    EXPECT_LT(PeakRssKiB() - rssBefore, 64 * 1024);
    EXPECT_EQ(got.Code, 404);
    EXPECT_EQ(got.Message, "HTTP header too large");
    EXPECT_LE(http.HeaderLines().Count(), 1000);

    // Many short lines are bounded as well as many bytes.
    std::string lines = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 1500; ++i)
        lines += "A: b\r\n";
    TLoopbackPeer many(Answer(lines + "\r\nx"));
    SendPort80To(many.Port());
    EXPECT_EQ(Fetch(http, "http://www.example.com/v.txt").Message, "HTTP header too large");
}

TEST_F(HttpClientTest, RelocationsShareTheDeadlinesOfTheFirstRequestAndAnAbortActsAtOnce)
{
    // Silent a while before each relocation: every hop well within the time-out, the chain not.
    std::atomic<int> hops{0};
    TLoopbackPeer server([&](int fd, TLoopbackPeer& peer) {
        if (ReadRequest(fd, peer).empty())
            return;
        const int hop = ++hops;
        for (int i = 0; i < 40 && !peer.Stopping(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        TLoopbackPeer::SendAll(fd, "HTTP/1.0 302 Found\r\nLocation: /hop" + std::to_string(hop) +
                                       "\r\nContent-Length: 1\r\n\r\nx");
    });
    SendPort80To(server.Port());
    THttpClient http(nullptr);
    http.SetConnectTimeout(1000);
    http.SetResponseTimeout(1000);
    auto start = std::chrono::steady_clock::now();
    TOutcome got = Fetch(http, "http://www.example.com/v.txt");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(got.Code, 404);
    EXPECT_EQ(http.RequestError(), 10060);
    EXPECT_LE(hops, 3);

    vcl::TTimer abort(nullptr);
    abort.SetInterval(200);
    abort.OnTimer = [&](vcl::TObject*) {
        abort.SetEnabled(false);
        http.Abort();
    };
    abort.SetEnabled(true);
    http.SetResponseTimeout(10000);
    start = std::chrono::steady_clock::now();
    got = Fetch(http, "http://www.example.com/v.txt");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(got.Code, 404);
    EXPECT_EQ(http.State(), hcsReady);
    http.Abort();  // nothing runs: nothing happens
}

TEST_F(HttpClientTest, AResetEndsTheAnswerAsAFailureUnlessItsLengthHadArrived)
{
    const auto resetAfter = [](std::string answer) {
        return [answer](int fd, TLoopbackPeer& peer) {
            if (ReadRequest(fd, peer).empty())
                return;
            TLoopbackPeer::SendAll(fd, answer);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            TLoopbackPeer::ResetOnClose(fd);
        };
    };
    THttpClient http(nullptr);
    {
        TLoopbackPeer server(resetAfter("HTTP/1.0 200 OK\r\n\r\n1.0.0"));
        SendPort80To(server.Port());
        const TOutcome got = Fetch(http, "http://www.example.com/v.txt");
        EXPECT_EQ(got.Code, 404);
        EXPECT_EQ(http.RequestError(), 10054);
        EXPECT_NE(got.Message.find("(Error #10054)"), std::string::npos) << got.Message;
    }
    {
        TLoopbackPeer server(resetAfter("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n1.0.0"));
        SendPort80To(server.Port());
        const TOutcome got = Fetch(http, "http://www.example.com/v.txt");
        EXPECT_EQ(got.Code, 0) << got.Message;
        EXPECT_EQ(got.Body, "1.0.0");
    }
}

TEST_F(HttpClientTest, FoldedFieldsJoinTheirFieldAndInterimAnswersAreSkipped)
{
    THttpClient http(nullptr);
    {
        TLoopbackPeer server(Answer("HTTP/1.0 200 OK\r\nX-Note: one\r\n two\r\n\tthree\r\nContent-Length:\r\n 4\r\n"
                                    "Content-Type: text/plain\r\n\r\nbody"));
        SendPort80To(server.Port());
        const TOutcome got = Fetch(http, "http://www.example.com/v.txt");
        EXPECT_EQ(got.Code, 0) << got.Message;
        EXPECT_EQ(got.Body, "body");
        EXPECT_EQ(http.ContentLength(), 4);
        EXPECT_EQ(http.ContentType(), "text/plain");
        ASSERT_EQ(http.HeaderLines().Count(), 4);
        EXPECT_EQ(http.HeaderLines()[1], "X-Note: one two three");
        EXPECT_EQ(http.HeaderLines()[2], "Content-Length: 4");
    }
    {
        TLoopbackPeer server(Answer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-A: b\r\n\r\n"
                                    "HTTP/1.0 200 OK\r\n\r\n1.0.0.57\r\n"));
        SendPort80To(server.Port());
        const TOutcome got = Fetch(http, "http://www.example.com/v.txt");
        EXPECT_EQ(got.Code, 0) << got.Message;
        EXPECT_EQ(got.Body, "1.0.0.57\r\n");
        EXPECT_EQ(http.StatusCode(), 200);
        EXPECT_EQ(http.HeaderLines().Count(), 1);
    }
    {
        // Only interim answers, then the close: no answer at all.
        TLoopbackPeer server(Answer("HTTP/1.1 100 Continue\r\n\r\n"));
        SendPort80To(server.Port());
        EXPECT_EQ(Fetch(http, "http://www.example.com/v.txt").Code, 404);
    }
}
